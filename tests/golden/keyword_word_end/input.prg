PROCEDURE Main
for_row = 6
IF_X = 1
FOR i = 1 TO 3
for = .T.
  while = .T.
next = .T.
for := 1
while+= 1
NEXT
Text = .NULL.
IF x == 1
   IF == y
? "eq"
ENDIF
ENDIF
WHILE == z
loop += 1
    exit -= 1
case *= 2
SCAN /= 2
ENDDO
RETURN
