FUNCTION Sum(a,b)
LOCAL n:=a + b   // a+b   stays  as  written
n:=n * 2 /* n*2   also */
?"a+b" + "//" + STR(n)
RETURN n
