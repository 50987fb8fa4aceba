PROCEDURE Main
  здIF x
  Ё     y = 1
  юдENDIF
