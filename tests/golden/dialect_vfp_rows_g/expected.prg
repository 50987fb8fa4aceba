    * Every keyword that --dialect=vfp adds
    #DEFINE MAX_ROWS 10
  ÚÄDEFINE CLASS Counter AS Custom
  ³     nValue = 0
  ³   PROTECTED PROCEDURE Reset
  ³     THIS.nValue = 0
  ³   ENDPROC
  ³   HIDDEN FUNCTION Clamp(tn)
<ÍÍÍÍÍÍÍRETURN MIN(tn, MAX_ROWS)
  ³   ENDFUNC
  ³   PROTECTED FUNC Bump
  ³   ÚÄWITH THIS
  ³   ³     .nValue = .nValue + 1
  ³   ÀÄENDWITH
<ÍÍÍÍÍÍÍRETURN .nValue
  ³   ENDFUNC
  ³   HIDDEN PROC Log
  ³   ÚÄTRY
  ³   ³     STRTOFILE("x", "log.txt")
  ³   ÃÄCATCH TO loError
  ³   ³     THIS.nValue = -1
  ³   ÃÄFINALLY
  ³   ³     THIS.nValue = 0
  ³   ÀÄENDTRY
  ³   ENDPROC
  ³   PROCEDURE Report
  ³     #IFDEF DEBUG
  ³   ÕÍDO CASE
  ³   ÆÍCASE THIS.nValue > 5
  ³   ³     ? "many"
  ³   ÆÍOTHERWISE
  ³   ³     ? "few"
  ³   ÔÍENDCASE
  ³     #ELIF MAX_ROWS > 5
  ³     ? "rows"
  ³     #ELSE
  ³     ? "none"
  ³     #ENDIF
  ³   ÚÄTEXT TO lcText NOSHOW TEXTMERGE
  Value: <<THIS.nValue>>
PROCEDURE not a procedure
  ³   ÀÄENDTEXT
<ÍÍÍÍÍÍÍRETURN
  ³   ENDPROC
  ÀÄENDDEFINE
  ÚÄDEFI CLAS Other AS Session
  ³   PROCEDURE Init
  ³   ENDPROC
  ÀÄENDDEFI
FUNCTION Outside
  ÚÄIF .T.
  ³     x = 1
  ÀÄENDIF
<ÍÍÍRETURN x
ENDFUNC
