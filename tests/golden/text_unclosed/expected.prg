x = 1
IF y
	TEXT
  line one
TEXT
    IF z
ENDIF
