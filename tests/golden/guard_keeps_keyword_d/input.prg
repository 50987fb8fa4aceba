FUNCTION Main( a , b )
RETURN {| x | iif( x == NIL, a, b ) }
FUNCTION Two
IF lOk .AND. ;
IF ::b
x := 1
ENDIF
SELECT [cust]
SELECT  -1
RETURN   -1
DO  WHILE x
ENDDO
RETURN
