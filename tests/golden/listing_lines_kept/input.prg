* some remark
*#List Structure OLD
*| Structure for table: OLD.DBF
*|   Field  Field Name
  *|     1  NAME
x = 1
* | a plain comment
*| a comment of the user's, not after a directive
