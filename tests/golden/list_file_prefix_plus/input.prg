*#List File notes.txt
*+old listing
*|not a listing line now
*#List Structure none
