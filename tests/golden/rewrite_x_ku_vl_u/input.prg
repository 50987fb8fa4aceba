PROC Main
PARA cFile
USE (cFile) ORDER TAG custno
repla balance WITH 0
dele FOR balance = 0
? SUBSTR(Name, 1, 10) && Name stays
date = DATE()
RETURN
