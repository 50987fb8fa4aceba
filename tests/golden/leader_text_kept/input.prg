PROCEDURE Main
IF x
ัand๚ = 1
   ษcole = 2
/*
ษออออป
บ Name บ
ศออออผ
ฟDesea continuar?
แโเฎช  แโเฎช 
๏ปฟnot at the start
*/
  บ   ฺฤIF y
  บ   ณ     z = 1 + ;
  บ   ณ      ณ   2
  บ   ภฤENDIF
  vอออออออออEXIT
ENDIF
<อออRETURN
