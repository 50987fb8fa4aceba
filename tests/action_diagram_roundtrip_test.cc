// End-to-end: runs the built xbfmt over realistic programs in a fresh
// temporary directory and checks that action diagrams can be redrawn and
// undone without changing anything else.
#include <string>
#include <vector>

#include "xbfmt_run.h"

namespace {

using xbfmt_run::ReadFile;
using xbfmt_run::WriteFile;

// An order-processing program as found in the field: mixed old indentation
// (tabs and spaces), abbreviations, EXIT and LOOP at several depths, comment
// lines, inline comments, continuation lines, a TEXT block, a continued SQL
// SELECT, a work-area SELECT, empty lines and a second routine.
const char kInvoiceProgram[] = R"PRG(*****************************************************************
* INVOICE.PRG - monthly invoice run
*****************************************************************
PROCEDURE Invoice
PARAMETERS dFrom, dTo
PRIVATE nTotal, nLines, i
  nTotal = 0
	nLines = 0
SET TALK OFF
SELECT 1
USE orders INDEX ordno ALIAS ord
SELE 2
USE custom INDEX custno ALIAS cust
SELECT ord
   SET RELATION TO custno INTO cust
GO TOP
DO WHIL !EOF()
IF ord->odate < dFrom .OR. ord->odate > dTo
SKIP
LOOP
ENDIF
    DO CASE
    CASE ord->status = "C"      && cancelled
	SKIP
	LOOP
    CASE ord->status = "H"
    ? "On hold:", ord->ordno
    OTHE
       nTotal = nTotal + ord->qty * ord->price + ;
                ord->freight - ;
                ord->discount
       nLines = nLines + 1
    ENDCASE

  IF nLines > 500
     * a full page is all the printer takes
     ? "Too many lines, stopping"
     EXIT
  ENDIF
  SKIP
ENDD

NOTE print the footer
FOR i = 1 TO 3
? REPLICATE("=", 60)
IF i = 2
? "Total:", nTotal
ENDIF
NEXT
SCAN FOR cust->balance > 0
  REPLACE cust->flag WITH .T.   && mark for dunning
  IF cust->balance > 10000
      EXIT
  ENDIF
ENDSCAN
TEXT
       Invoice run complete.
   Please file the printout.   
ENDTEXT
SELECT ordno, qty ;
  FROM orders ;
  WHERE qty > 10 ;
  INTO CURSOR big
&& all done
CLOSE DATABASES
RETURN

FUNCTION Discount
PARAMETERS nAmount
PRIVATE nRate
IF nAmount > 1000
   nRate = 0.05
ELSE
   IF nAmount > 100
      nRate = 0.02
   ELSE
      RETURN 0
   ENDIF
ENDIF
DO WHILE .T.
   nRate = nRate / 2
   IF nRate < 0.01
      EXIT
   ENDIF
ENDDO
RETURN nAmount * nRate
)PRG";

// A Clipper-style routine without a PROCEDURE line, nested deeply, with
// WHILE loops, END and ELSEIF.
const char kReportProgram[] = R"PRG(// report body, included by the menu
LOCAL nRow := 5, nPage := 1
WHILE .T.
   IF nRow > 60
      nPage++
      nRow := 5
   ELSEIF nRow = 5
      @ 1, 0 SAY "Page " + STR(nPage, 3)
   END
   FOR j := 1 TO LEN(aCols)
      DO CASE
      CASE aCols[j] == NIL
         LOOP
      OTHERWISE
         WHILE !EOF() .AND. field->grp == aCols[j]
            IF field->amt < 0
               EXIT
            ENDIF
            SKIP
         ENDDO
      ENDCASE
   NEXT
   IF INKEY() == 27
      RETURN .F.
   ENDIF
ENDDO
)PRG";

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class DiagramRoundTripTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) { WriteFile(dir_.File(name), bytes); }
  std::string Read(const std::string& name) { return ReadFile(dir_.File(name)); }

  // Runs xbfmt in the scratch directory; true when it ends with status 0.
  bool Run(const std::vector<std::string>& words) {
    last_ = xbfmt_run::Run(dir_.path(), words);
    return last_.status == 0;
  }

  // Rewrites `input` under each set of switches in turn and returns the result.
  std::string Format(const std::string& input, const std::vector<std::vector<std::string>>& runs) {
    Write("PROG.PRG", input);
    for (const auto& switches : runs) {
      std::vector<std::string> words = {"PROG.PRG"};
      words.insert(words.end(), switches.begin(), switches.end());
      EXPECT_TRUE(Run(words)) << last_.out << last_.err;
    }
    return Read("PROG.PRG");
  }

  xbfmt_run::ScratchDir dir_;
  xbfmt_run::RunResult last_;
};

struct Sample {
  std::string name;
  std::string text;
};

std::vector<Sample> Samples() {
  return {{"invoice", kInvoiceProgram},
          {"invoice CR LF", WithCrLf(kInvoiceProgram)},
          {"report", kReportProgram}};
}

using Switches = std::vector<std::string>;

std::string Describe(const Switches& switches) {
  std::string text;
  for (const auto& word : switches) text += " " + word;
  return text.empty() ? " (no switches)" : text;
}

Switches Join(Switches first, const Switches& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST_F(DiagramRoundTripTest, RedrawingADiagramChangesNothing) {
  const std::vector<Switches> diagramRuns = {{"/G"}, {"/G", "/F"}, {"/G", "/C"}, {"/G", "/F", "/I2"}};
  for (const Sample& sample : Samples()) {
    for (const Switches& switches : diagramRuns) {
      SCOPED_TRACE(sample.name + Describe(switches));
      const std::string once = Format(sample.text, {switches});
      ASSERT_NE(once, sample.text);
      EXPECT_NE(once.find('\xBA'), std::string::npos) << "a loop column is drawn";
      EXPECT_EQ(Format(once, {switches}), once);
    }
  }
}

TEST_F(DiagramRoundTripTest, UndrawingGivesPlainIndentation) {
  const std::vector<Switches> plainRuns = {{}, {"/F"}, {"/S3"}, {"/C", "/F", "/I4"}};
  for (const Sample& sample : Samples()) {
    for (const Switches& plainSwitches : plainRuns) {
      SCOPED_TRACE(sample.name + Describe(plainSwitches));
      const std::string plain = Format(sample.text, {plainSwitches});
      EXPECT_EQ(Format(sample.text, {{"/G"}, plainSwitches}), plain);
      EXPECT_EQ(Format(sample.text, {Join({"/G", "/F"}, plainSwitches), plainSwitches}), plain);
    }
  }
}

TEST_F(DiagramRoundTripTest, TextBlockLinesStayAsTheyAre) {
  const std::string drawn = Format(kInvoiceProgram, {{"/G"}});
  EXPECT_NE(drawn.find("\n       Invoice run complete.\n   Please file the printout.\n"),
            std::string::npos)
      << drawn;
}

// The open blocks are one drawing for the whole run: a file that leaves a
// block open hands it on to the next file, unless that file begins with a
// PROCEDURE or FUNCTION line.
TEST_F(DiagramRoundTripTest, OpenBlocksCarryOverToTheNextFileOfTheRun) {
  Write("A.PRG", "DO WHILE .T.\nx = 1\n");
  Write("B.PRG", "y = 2\nENDDO\nz = 3\n");
  Write("C.PRG", "PROCEDURE c\nw = 4\n");
  ASSERT_TRUE(Run({"*.PRG", "/G"})) << last_.out << last_.err;
  EXPECT_EQ(Read("A.PRG"), "  \xC9\xCD" "DO WHILE .T.\n  \xBA     x = 1\n");
  EXPECT_EQ(Read("B.PRG"), "  \xBA     y = 2\n  \xC8\xCD" "ENDDO\n    z = 3\n");
  EXPECT_EQ(Read("C.PRG"), "PROCEDURE c\n    w = 4\n");

  // A file on its own starts from an empty drawing.
  Write("B.PRG", "y = 2\nENDDO\nz = 3\n");
  ASSERT_TRUE(Run({"B.PRG", "/G"})) << last_.out << last_.err;
  EXPECT_EQ(Read("B.PRG"), "    y = 2\n  \xC8\xCD" "ENDDO\n    z = 3\n");
}

}  // namespace
