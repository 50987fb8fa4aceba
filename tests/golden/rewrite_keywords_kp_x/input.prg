PROC Main
PARA cFile
USE (cFile)
total = 0
SCAN FOR !DELE()
REPL amount WITH amount * 2
total = total + amount && add it up
ENDS
? 'repl total', TRAN(total, '999')
RETU
