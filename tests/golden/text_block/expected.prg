FUNCTION Letter
IF lFormal
	TEXT
  Dear  Sir ;
     IF you read this
	*| not a listing here

	ENDTEXT
	? "done" ;
	   , "."
ENDIF
RETURN .T.
