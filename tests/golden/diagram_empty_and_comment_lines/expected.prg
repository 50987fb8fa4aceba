    
    * header comment
  ÉÍDO WHILE .T.
  º     
  º   ÚÄIF x
  º   ³     
  º   ³     NOTE inside
  º   ³     y = 1 + ;  && sum
  º   ³      ³   
  º   ³     2
  º   ÃÄELSE
  º   ÀÄENDIF
  ÈÍENDDO
  ÈÍENDDO
    
