* Every keyword that --dialect=vfp adds
#DEFINE MAX_ROWS 10
DEFINE CLASS Counter AS Custom
   nValue = 0
   PROTECTED PROCEDURE Reset
   THIS.nValue = 0
   ENDPROC
   HIDDEN FUNCTION Clamp(tn)
   RETURN MIN(tn, MAX_ROWS)
   ENDFUNC
   PROTECTED FUNC Bump
   WITH THIS
      .nValue = .nValue + 1
   ENDWITH
   RETURN .nValue
   ENDFUNC
   HIDDEN PROC Log
   TRY
      STRTOFILE("x", "log.txt")
   CATCH TO loError
      THIS.nValue = -1
   FINALLY
      THIS.nValue = 0
   ENDTRY
   ENDPROC
   PROCEDURE Report
   #IFDEF DEBUG
   DO CASE
      CASE THIS.nValue > 5
         ? "many"
      OTHERWISE
         ? "few"
   ENDCASE
   #ELIF MAX_ROWS > 5
   ? "rows"
   #ELSE
   ? "none"
   #ENDIF
   TEXT TO lcText NOSHOW TEXTMERGE
  Value: <<THIS.nValue>>
PROCEDURE not a procedure
   ENDTEXT
   RETURN
   ENDPROC
ENDDEFINE
DEFI CLAS Other AS Session
   PROCEDURE Init
   ENDPROC
ENDDEFI
FUNCTION Outside
IF .T.
   x = 1
ENDIF
RETURN x
ENDFUNC
