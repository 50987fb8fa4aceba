PROCEDURE Main
* ! kept
x = 1
TEXT
*! kept inside text
ENDTEXT
