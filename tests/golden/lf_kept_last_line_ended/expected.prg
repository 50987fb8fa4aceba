IF x
	y
ENDIF
