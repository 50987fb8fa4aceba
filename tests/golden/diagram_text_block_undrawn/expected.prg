PROCEDURE Msg
  здIF lShow
  Ё   здTEXT
   Hello,   world

  ╨   IF not a block
  Ё   юдENDTEXT
  юдENDIF
