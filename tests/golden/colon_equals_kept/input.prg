x:=y+1
IF x=1
z := x
ENDIF
