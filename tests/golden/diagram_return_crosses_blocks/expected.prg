FUNCTION Deep
  ษอDO WHILE .T.
  บ   ึฤFOR i = 1 TO 3
  บ   บ   ฺฤIF i = 2
<อออออออออออออออRETURN i
  บ   บ   ภฤENDIF
  บ   ำฤNEXT
  ศอENDDO
<อออRETURN 0
