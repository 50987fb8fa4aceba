FUNCTION Main()
LOCAL nTotal := 0, aItems := {}
USE customer NEW SHARED
DO WHILE !EOF()
AADD(aItems, customer->name)
nTotal += customer->balance
SKIP
ENDDO
SETCOLOR("W/B")
RETURN NIL
