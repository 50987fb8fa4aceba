* Tables of the sample application
*#List Structure people
*|********************************************************************
*|	Database Name : people.dbf
*|	Database Type : FoxBASE+/dBASE III Plus, with memo
*|	Last Updated  : 95/07/14
*|	Record Size   : 43				Record Count : 2
*|	File Size     : 280             Memo File Size : 1726
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   NAME             Character     20      0
*|	    2   AGE              Numeric        3      0
*|	    3   BORN             Date           8      0
*|	    4   ACTIVE           Logical        1      0
*|	    5   NOTES            Memo          10      0
*|
*|********************************************************************
IF .T.
	*#list structure STOCK.DBF
	*|********************************************************************
	*|	Database Name : stock.dbf
	*|	Database Type : FoxPro, with memo
	*|	Last Updated  : 95/07/14
	*|	Record Size   : 34				Record Count : 2
	*|	File Size     : 493             Memo File Size : 1148
	*|
	*|	Field   Field Name       Type        Width  Decimals
	*|
	*|	    1   ITEM             Character     10      0
	*|	    2   PRICE            Numeric        8      2
	*|	    3   QTY              Numeric        5      0
	*|	    4   REMARK           Memo          10      0
	*|
	*|********************************************************************
ENDIF
*#List Structure pl*
*|********************************************************************
*|	Database Name : plain.dbf
*|	Database Type : xBase Standard
*|	Last Updated  : 95/07/14
*|	Record Size   : 15				Record Count : 5
*|	File Size     : 173             
*|
*|	Field   Field Name       Type        Width  Decimals
*|
*|	    1   CODE             Character      4      0
*|	    2   VALUE            Numeric       10      3
*|
*|********************************************************************
*#List Structure nothing
*|	No files found matching NOTHING.DBF!
*#List Index people
