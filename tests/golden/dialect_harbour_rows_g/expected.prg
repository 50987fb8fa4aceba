    // Every rule that --dialect=harbour adds
#include "hbclass.ch"
#define LIMIT  10
    /* A block comment whose lines hold words
   If this were code, Do while would open blocks
      ‚ïî‚ïê box drawing and –ü—Ä–∏–≤–µ—Ç stay as they are
*/
  ⁄ƒCREATE CLASS TCounter INHERIT TObject
  ≥     VAR nValue INIT 0
  ≥     DATA cName
  ≥     ACCESS Value INLINE ::nValue
  ≥     METHOD Bump( n )
  ≥     CLASS VAR nCount
  ¿ƒEND CLASS
  ⁄ƒCLASS TOther
  ≥     METHOD New()
  ¿ƒENDCLASS
METHOD Bump( n ) CLASS TCounter
    ::nValue+=n // no space goes in here: a+b
<ÕÕÕRETURN Self
STATIC FUNCTION Main()
    LOCAL x:=1, aList := { 1, 2 } /* a comment that goes on
   If in it
*/
  ⁄ƒBEGIN SEQUENCE
  ≥   ’ÕSWITCH x
  ≥   ∆ÕCASE 1
  ≥   ≥     ? "one"
  vÕÕÕÕÕÕÕÕÕEXIT
  ≥   ∆ÕCASE 2
  ≥   ≥     ? "two"
  ≥   ∆ÕOTHERWISE
  ≥   ≥     ? "other"
  ≥   ‘ÕENDSWITCH
  ≥   ’ÕSWITCH x
  ≥   ∆ÕDEFAULT
  ≥   ≥     ? "default"
  ≥   ‘ÕEND SWITCH
  √ƒRECOVER USING oError
  ≥     ? "error"
  √ƒALWAYS
  ≥     ? "always"
  ¿ƒEND SEQUENCE
  ⁄ƒBEGIN SEQUENCE
  ≥     BREAK
  ¿ƒENDSEQUENCE
  ÷ƒFOR EACH y IN aList
  ∫   ⁄ƒWITH OBJECT y
  ∫   ≥     :Show()
  ∫   ¿ƒEND WITH
  ”ƒNEXT
  ⁄ƒTRY
  ≥     x := 1 / 0
  √ƒCATCH oError
  ≥     ? oError:description
  √ƒFINALLY
  ≥     ? "done"
  ¿ƒENDTRY
  ⁄ƒIF x == 1
  ≥   ’ÕDO CASE
  ≥   ∆ÕCASE x > 0
  ≥   ≥     x++
  ≥   ‘ÕEND CASE
  ¿ƒEND // IF
    DEFAULT x TO 2
<ÕÕÕRETURN NIL
STAT FUNC Two()
<ÕÕÕRETURN 2
INIT PROCEDURE Start()
<ÕÕÕRETURN
EXIT PROCEDURE Finish()
<ÕÕÕRETURN
#pragma BEGINDUMP
#include "hbapi.h"
   HB_FUNC( THREE ) { hb_retni( 3 ); }
#pragma ENDDUMP
