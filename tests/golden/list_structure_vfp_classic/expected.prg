*#List Structure items
*|********************************************************************
*|	Database Name : items.dbf
*|	Database Type : Unknown File Type!
*#List Structure counters
*|********************************************************************
*|	Database Name : counters.dbf
*|	Database Type : Unknown File Type!
*#List Structure blobs
*|********************************************************************
*|	Database Name : blobs.dbf
*|	Database Type : Unknown File Type!
