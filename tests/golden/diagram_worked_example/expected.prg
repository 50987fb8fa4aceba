PROCEDURE Main
    x = 1
  …ÕDO WHILE x < 10
  ∫   ⁄ƒIF x = 5
  vÕÕÕÕÕÕÕÕÕEXIT
  ∫   ¿ƒENDIF
  ∫     y = y + ;
  ∫      ≥   1
  ∫     
  ^ÕÕÕÕÕLOOP
  »ÕENDDO
  ’ÕDO CASE
  ∆ÕCASE x = 1
  ≥     z = 2
  ‘ÕENDCASE
<ÕÕÕRETURN
