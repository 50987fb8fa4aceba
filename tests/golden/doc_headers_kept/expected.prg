*!*********************************
*!
*! Procedure: MAIN
*:  Called by: START.PRG
*!*********************************
PROCEDURE Main
* ! kept
*:kept too? no
x = 1
TEXT
*! kept inside text
ENDTEXT
