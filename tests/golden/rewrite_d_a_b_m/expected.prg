x = SUBSTR( cName, 1, n - 1 )	&& first part
IF a >= b .AND. c#d
	REPLACE ALL customer.balance WITH customer.balance * 1.1    && raise
																&& alone
	y = y + 1					&& count
ENDIF
ON KEY LABEL ALT+F1 DO help
