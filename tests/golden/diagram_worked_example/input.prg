PROCEDURE Main
x = 1
    DO WHILE x < 10
	IF x = 5
        EXIT
  ENDIF
y = y + ;
     1

LOOP
ENDDO
DO CASE
CASE x = 1
   z = 2
ENDCASE
RETURN
