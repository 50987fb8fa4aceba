Function Main()
Local nTotal := 0, aItems := {}
Use customer New Shared
Do While !Eof()
	AAdd(aItems, customer->name)
	nTotal += customer->balance
	Skip
EndDo
SetColor("W/B")
Return Nil
