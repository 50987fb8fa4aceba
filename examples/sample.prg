* SAMPLE.PRG - customer balance report
* Reformat me with: xbfmt sample.prg /S3FC

PROCEDURE Main
PARAMETERS cRegion
PRIVATE nTotal, nCount
nTotal = 0
      nCount = 0
SET TALK OFF
USE customer INDEX custno
IF !EMPTY(cRegion)
SET FILTER TO region = cRegion
        ENDIF
GO TOP
DO WHIL .NOT. EOF()
   IF balance > 0
  DO CASE
  CASE balance > 10000
  ? name, balance, "** large **"
  CASE balance > 1000
  ? name, balance
  OTHE
  nCount = nCount + 1
  ENDCASE
  nTotal = nTotal + ;
  balance
ENDI
SKIP
ENDDO
SCAN FOR balance < 0
REPLACE balance WITH 0   && no negative balances
ENDSCAN
FOR i = 1 TO 3
? REPLICATE("-", 40)
NEXT
TEXT
   Report finished.
      (text blocks are copied as they are)
ENDTEXT
? "Total:", nTotal, "Small accounts:", nCount
USE
RETURN

FUNCTION Percent
PARAMETERS nPart, nWhole
IF nWhole = 0
RETURN 0
ENDIF
RETURN nPart * 100 / nWhole
