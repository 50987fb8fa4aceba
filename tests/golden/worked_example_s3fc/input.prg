PROCEDURE Main
  IF x > 1
	    DO WHILE .T.
y = y + ;
         1
			EXIT
   ENDDO
ELSE
DO CASE
      CASE y = 1
z = 2
OTHERWISE
z = 3
ENDCASE
ENDIF   
RETURN
