
* header comment
DO WHILE .T.
   
IF x

NOTE inside
y = 1 + ;  && sum

2
ELSE
ENDIF
ENDDO
ENDDO

