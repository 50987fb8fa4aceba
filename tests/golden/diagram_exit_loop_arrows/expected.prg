PROCEDURE Arrows
  ^อออออLOOP
  vอออออEXIT
  ษอDO WHILE .T.
  vอออออEXIT
  บ   ฺฤIF a
  vอออออออออEXIT
  บ   ณ   ฺฤIF b
  ^อออออออออออออLOOP
  บ   ณ   ภฤENDIF
  บ   ภฤENDIF
  ศอENDDO
  ฺฤIF c
  ณ   ฺฤIF d
  vอออออออออEXIT
  ณ   ภฤENDIF
  ภฤENDIF
  ึฤFOR i = 1 TO 9
  บ   ีอDO CASE
  บ   ฦอCASE i = 2
  ^อออออออออLOOP
  บ   ิอENDCASE
  ำฤNEXT
