* Tables of the sample application
*#List Structure people
IF .T.
*#list structure STOCK.DBF
ENDIF
*#List Structure pl*
*#List Structure nothing
*#List Index people
