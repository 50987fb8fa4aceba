FUNCTION Main()
IF lOk
? "yes"
ENDIF