// Every rule that --dialect=harbour adds
#include "hbclass.ch"
#define LIMIT  10
/* A block comment whose lines hold words
   If this were code, Do while would open blocks
      ╔═ box drawing and Привет stay as they are
*/
CREATE CLASS TCounter INHERIT TObject
   VAR nValue INIT 0
   DATA cName
   ACCESS Value INLINE ::nValue
   METHOD Bump( n )
   CLASS VAR nCount
END CLASS
CLASS TOther
   METHOD New()
ENDCLASS
METHOD Bump( n ) CLASS TCounter
::nValue+=n // no space goes in here: a+b
RETURN Self
STATIC FUNCTION Main()
LOCAL x:=1, aList := { 1, 2 } /* a comment that goes on
   If in it
*/
BEGIN SEQUENCE
   SWITCH x
   CASE 1
      ? "one"
      EXIT
   CASE 2
      ? "two"
   OTHERWISE
      ? "other"
   ENDSWITCH
   SWITCH x
   DEFAULT
      ? "default"
   END SWITCH
RECOVER USING oError
   ? "error"
ALWAYS
   ? "always"
END SEQUENCE
BEGIN SEQUENCE
   BREAK
ENDSEQUENCE
FOR EACH y IN aList
   WITH OBJECT y
      :Show()
   END WITH
NEXT
TRY
   x := 1 / 0
CATCH oError
   ? oError:description
FINALLY
   ? "done"
ENDTRY
IF x == 1
   DO CASE
   CASE x > 0
      x++
   END CASE
END // IF
DEFAULT x TO 2
RETURN NIL
STAT FUNC Two()
RETURN 2
INIT PROCEDURE Start()
RETURN
EXIT PROCEDURE Finish()
RETURN
#pragma BEGINDUMP
#include "hbapi.h"
   HB_FUNC( THREE ) { hb_retni( 3 ); }
#pragma ENDDUMP
