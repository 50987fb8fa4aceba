IF a ;
		.AND. b
ENDIF
x = 1 + ;
	* a comment after a continued line
y = 2 ;
	*| an old listing line
3
z = 4 ; && why
	5
w = 6 && ;
7
IF q ;
		ENDIF
ENDIF
