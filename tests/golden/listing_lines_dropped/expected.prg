* some remark
*#List Structure OLD
x = 1
* | a plain comment
*| a comment of the user's, not after a directive
