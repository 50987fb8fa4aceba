*#List Structure items
*|********************************************************************
*|	Database Name : items.dbf
*|	Database Type : Visual FoxPro, with memo, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 34				Record Count : 3
*|	File Size     : 591             Memo File Size : 640
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ITEMNO           Integer        4      0
*|	    2   PRICE            Currency       8      0
*|	    3   ADDED            DateTime       8      0
*|	    4   WEIGHT           Double         8      2
*|	    5   NOTES            Memo           4      0
*|
*|	Compound Index Information
*|
*|		Tag : ITEMNO      Key : ITEMNO
*|		Tag : ADDED       Key : TTOC(ADDED,1)
*|
*|********************************************************************
*#List Structure counters
*|********************************************************************
*|	Database Name : counters.dbf
*|	Database Type : Visual FoxPro, autoincrement
*|	Last Updated  : 92/03/05
*|	Record Size   : 25				Record Count : 0
*|	File Size     : 361             
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ID               Integer        4      0
*|	    2   NAME             Character     20      0
*|
*|********************************************************************
*#List Structure blobs
*|********************************************************************
*|	Database Name : blobs.dbf
*|	Database Type : Visual FoxPro, varchar, with memo, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 32				Record Count : 1
*|	File Size     : 457             Memo File Size : 576
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   CODE             Varchar       10      0
*|	    2   RAW              Varbinary     16      0
*|	    3   PICTURE          Blob           4      0
*|
*|	Compound Index Information
*|
*|		Tag : CODE        Key : CODE
*|
*|********************************************************************
