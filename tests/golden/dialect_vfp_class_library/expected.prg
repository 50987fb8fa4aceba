*==============================================================
* Invoice classes: an invoice with its lines, and a printer
*==============================================================
#INCLUDE foxpro.h
#DEFINE TAX_RATE 0.19

DEFINE CLASS Invoice AS Custom OLEPUBLIC
	cNumber = ""
	nTotal = 0
	DIMENSION aLines[1]
	ADD OBJECT oPrinter AS InvoicePrinter

	PROCEDURE Init(tcNumber)
		THIS.cNumber = m.tcNumber
		DIMENSION THIS.aLines[1]
	ENDPROC

	FUNCTION AddLine(tcItem, tnQty, tnPrice)
		LOCAL lnRow
		lnRow = ALEN(THIS.aLines, 1)
		IF !EMPTY(THIS.aLines[lnRow])
			lnRow = lnRow + 1
			DIMENSION THIS.aLines[lnRow]
		ENDIF
		THIS.aLines[lnRow] = CREATEOBJECT("Empty")
		WITH THIS.aLines[lnRow]
			ADDPROPERTY(THIS.aLines[lnRow], "cItem", m.tcItem)
			ADDPROPERTY(THIS.aLines[lnRow], "nAmount", m.tnQty * m.tnPrice)
		ENDWITH
		RETURN lnRow
	ENDFUNC

	PROTECTED PROCEDURE Recalc
		LOCAL loLine
		THIS.nTotal = 0
		FOR EACH loLine IN THIS.aLines
			IF VARTYPE(m.loLine) == "O"
				THIS.nTotal = THIS.nTotal + m.loLine.nAmount
			ENDIF
		ENDFOR
		THIS.nTotal = ROUND(THIS.nTotal * (1 + TAX_RATE), 2)
	ENDPROC

	FUNCTION Save(tcTable)
		LOCAL llOk, loError
		llOk = .T.
		TRY
			USE (m.tcTable) IN 0 ALIAS invoices SHARED
			SELECT invoices
			SCAN FOR invoices.number == THIS.cNumber
				DELETE
			ENDSCAN
			INSERT INTO invoices (number, total) VALUES (THIS.cNumber, THIS.nTotal)
		CATCH TO loError WHEN loError.ErrorNo = 1705
			llOk = .F.
		CATCH TO loError
			llOk = .F.
			THROW
		FINALLY
			USE IN SELECT("invoices")
		ENDTRY
		RETURN m.llOk
	ENDFUNC
ENDDEFINE

DEFINE CLASS InvoicePrinter AS Custom
	HIDDEN nCopies
	nCopies = 1

	PROCEDURE Print(toInvoice)
		LOCAL lcText
		TEXT TO lcText TEXTMERGE NOSHOW PRETEXT 3
  Invoice <<toInvoice.cNumber>>
Total   <<TRANSFORM(toInvoice.nTotal, "999,999.99")>>
		ENDTEXT
		DO CASE
		CASE THIS.nCopies = 0
			RETURN
		CASE THIS.nCopies > 1
			? lcText
		OTHERWISE
			?? lcText
		ENDCASE
	ENDPROC

	HIDDEN FUNCTION CopiesLeft
		RETURN THIS.nCopies
	ENDFUNC
ENDDEFINE
