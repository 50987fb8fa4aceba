* some remark
x = 1
* | a plain comment
