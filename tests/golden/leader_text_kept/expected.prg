PROCEDURE Main
IF x
	Ñandú = 1
	École = 2
	/*
	ÉÍÍÍÍ»
	Name º
	ÈÍÍÍÍ¼
	¿Desea continuar?
	áâà®ª  áâà®ª 
	ï»¿not at the start
	*/
	IF y
		z = 1 + ;
		   2
	ENDIF
	EXIT
ENDIF
RETURN
