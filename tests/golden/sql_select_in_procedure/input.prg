PROCEDURE Report
IF lShow
SELECT name, SUM(amount) AS total ;
FROM orders ;
GROUP name ;
HAVING total > 0 ;
ORDER BY total DESC ;
INTO CURSOR cTotals
SELE 1
BROWSE
ENDIF
RETURN
