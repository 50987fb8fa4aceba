FUNCTION Calc
        PARAMETERS n
      ÚÄIF n > 0
<ÍÍÍÍÍÍÍÍÍÍÍRETURN n
      ÀÄENDIF
<ÍÍÍÍÍÍÍRETURN 0
        
PROCEDURE Show
        ? Calc(1)
