  PROCEDURE Main
IF x
y = 1
ENDIF
