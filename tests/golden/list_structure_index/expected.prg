*#List Structure customer
*|********************************************************************
*|	Database Name : customer.dbf
*|	Database Type : xBase Standard, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 57				Record Count : 10
*|	File Size     : 700             
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   CUSTNO           Numeric        6      0
*|	    2   CUSTNAME         Character     30      0
*|	    3   CITY             Character     20      0
*|
*|	Compound Index Information
*|
*|		Tag : CUSTNAME    Key : UPPER(CUSTNAME)
*|		Tag : CUSTNO      Key : CUSTNO UNIQUE
*|
*|		Tag : CITY        Key : CITY
*|
*|		Tag : ACTIVE      Key : CUSTNO DESCENDING UNIQUE FOR !DELETED()
*|
*|		Tag : UPCITY      Key : UPPER(CITY)
*|
*|********************************************************************
*#List Structure ORDERS
*|********************************************************************
*|	Database Name : orders.dbf
*|	Database Type : dBASE IV, with memo, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 37				Record Count : 4
*|	File Size     : 310             Memo File Size : 0
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ORDERNO          Character      8      0
*|	    2   ORDDATE          Date           8      0
*|	    3   AMOUNT           Numeric       10      2
*|	    4   NOTE             Memo          10      0
*|
*|	Compound Index Information
*|
*|		Tag :AMOUNT      Key : AMOUNT DESCENDING FOR AMOUNT>0
*|		Tag :CUSTNO      Key : CUSTNO Damaged!
*|		Tag :ORDDATE     Key : DTOS(ORDDATE)
*|		Tag :ORDERNO     Key : ORDERNO UNIQUE
*|
*|********************************************************************
*#List Structure both
*|********************************************************************
*|	Database Name : both.dbf
*|	Database Type : xBase Standard, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 5				Record Count : 0
*|	File Size     : 66              
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ID               Numeric        4      0
*|
*|	Compound Index Information
*|
*|		Tag : FROMCDX     Key : ID
*|
*|********************************************************************
*#List Structure noindex
*|********************************************************************
*|	Database Name : noindex.dbf
*|	Database Type : FoxPro, with memo, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 11				Record Count : 1
*|	File Size     : 77              Memo File Size : 576
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   TEXT             Memo          10      0
*|
*|	Error Opening index file!
*|********************************************************************
*#List Structure badver
*|********************************************************************
*|	Database Name : badver.dbf
*|	Database Type : xBase Standard, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 5				Record Count : 0
*|	File Size     : 66              
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ID               Numeric        4      0
*|
*|	Compound Index Information
*|
*|	Invalid MDX Version!
*|********************************************************************
*#List Structure loop
*|********************************************************************
*|	Database Name : loop.dbf
*|	Database Type : xBase Standard, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 5				Record Count : 0
*|	File Size     : 66              
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ID               Numeric        4      0
*|
*|	Compound Index Information
*|
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|		Tag :A           Key : ID
*|		Tag :B           Key : ID
*|	Error traversing tree!
*|
*|********************************************************************
*#List Structure broken
*|********************************************************************
*|	Database Name : broken.dbf
*|	Database Type : xBase Standard, with compound index
*|	Last Updated  : 92/03/05
*|	Record Size   : 5				Record Count : 0
*|	File Size     : 66              
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   ID               Numeric        4      0
*|
*|	Compound Index Information
*|
*|	Error reading index file!
*|********************************************************************
*#List Structure short
*|********************************************************************
*|	Database Name : short.dbf
*|	Error reading table file!
*|********************************************************************
