SELECT a, b ;
	FROM t ;
		a2, ;
	WHERE x = 1 ;
UNION ;
SELECT k ;
	FROM u
SELECT 2
x = 1
