/*
 * Stock: a small stock keeper
 *
 * If the file is missing, it is created; Do while loops read it.
 */

#include "hbclass.ch"
#include "fileio.ch"

#define STOCK_FILE  "stock.dat"

REQUEST HB_CODEPAGE_UTF8

PROCEDURE Main( cArg )

LOCAL oStock := TStock():New( STOCK_FILE )
LOCAL nKey

IF Empty( cArg )
? "usage: stock add|list"
RETURN
ENDIF

SWITCH Lower( cArg )
CASE "add"
oStock:Add( "bolt", 10 )
EXIT
CASE "list"
FOR EACH nKey IN oStock:aItems
? nKey:__enumIndex(), nKey[ 1 ], nKey[ 2 ]
NEXT
EXIT
OTHERWISE
? "unknown command:", cArg
ENDSWITCH

oStock:Close()

RETURN

CREATE CLASS TStock

VAR cFile
VAR aItems INIT {}
VAR nHandle INIT F_ERROR

METHOD New( cFile ) CONSTRUCTOR
METHOD Add( cName, nQty )
METHOD Close()

ENDCLASS

METHOD New( cFile ) CLASS TStock

LOCAL cLine

::cFile := cFile
BEGIN SEQUENCE WITH {| oErr | Break( oErr ) }
::nHandle := FOpen( cFile, FO_READWRITE )
IF ::nHandle == F_ERROR
::nHandle := FCreate( cFile )
ENDIF
DO WHILE hb_FReadLine( ::nHandle, @cLine ) == 0
AAdd( ::aItems, hb_ATokens( cLine, ";" ) )
ENDDO
RECOVER
::nHandle := F_ERROR
END SEQUENCE

RETURN Self

METHOD Add( cName, nQty ) CLASS TStock

// one line per item: name;quantity
WITH OBJECT Self
AAdd( :aItems, { cName, nQty } )
FWrite( :nHandle, cName + ";" + hb_ntos( nQty ) + hb_eol() )
END WITH

RETURN NIL

METHOD Close() CLASS TStock

TRY
FClose( ::nHandle )
CATCH
? "close failed"
END

RETURN NIL

STATIC FUNCTION Total( aItems )

LOCAL nTotal := 0, aItem

FOR EACH aItem IN aItems
nTotal += C_QTY( aItem )
NEXT

RETURN nTotal

#pragma BEGINDUMP

#include "hbapi.h"

/* C_QTY( aItem ) --> the quantity of an item */
HB_FUNC( C_QTY )
{
   PHB_ITEM pItem = hb_param( 1, HB_IT_ARRAY );
   hb_retni( pItem ? atoi( hb_arrayGetCPtr( pItem, 2 ) ) : 0 );
}

#pragma ENDDUMP
