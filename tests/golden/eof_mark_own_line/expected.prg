DO WHILE .T.
	x=x+1
ENDDO

