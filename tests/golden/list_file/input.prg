IF lOk
*#LIST FILE notes.txt
*|this old listing line is dropped
*|so is this one
ENDIF
*#List File missing.txt
* #List File notes.txt
&& #List File notes.txt
*#List Index x
*#list filenotes.txt
