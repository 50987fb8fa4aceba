  ÉÍDO WHILE .T.
  º   ÚÄIF x
  º   ³     *#List File NOTES.TXT
  º   ³     *|first note
  º   ³     *|
  º   ³     *|  second
  º   ³     y = 1
  º   ÀÄENDIF
  ÈÍENDDO
