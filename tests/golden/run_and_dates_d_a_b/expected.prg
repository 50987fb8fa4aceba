RUN del *.dbf
run /n notepad  c:\temp\a.txt
! copy a.txt+b.txt  c.txt
!dir /w
run = 1
x = a + ;
   ! b
d = {^2011-04-01}
t = {^2011-04-01 10:00}
e = {01/01/95}
f = {01-02-95}
g = {}
h = {  /  /  }
i = {//}
a = { - 1}
b = {1}
c = {a - 1, b}
k = {|x|x / 2}
