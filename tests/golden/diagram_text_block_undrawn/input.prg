PROCEDURE Msg
IF lShow
TEXT
   Hello,   world

  º   IF not a block
ENDTEXT
ENDIF
