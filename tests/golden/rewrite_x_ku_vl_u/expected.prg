PROC main
PARA cfile
USE (cfile) ORDER TAG custno
REPLA balance WITH 0
DELETE FOR balance = 0
? SUBS(name, 1, 10) && Name stays
DATE = DATE()
RETU
