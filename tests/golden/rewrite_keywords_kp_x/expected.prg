Procedure Main
Parameters cFile
Use (cFile)
Total = 0
Scan For !Delete()
	Repl amount With amount * 2
	Total = Total + amount && add it up
EndScan
? 'repl total', TRAN(Total, '999')
Return
