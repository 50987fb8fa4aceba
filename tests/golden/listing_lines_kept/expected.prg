* some remark
*| Structure for table: OLD.DBF
*|   Field  Field Name
*|     1  NAME
x = 1
* | a plain comment
