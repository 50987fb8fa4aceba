// A deterministic generator of realistic xBase programs for the invariant
// tests and the fuzz seeds: procedures and functions with nested IF, DO
// WHILE, DO CASE, FOR, SCAN and TEXT blocks, continued statements and SQL
// SELECT statements, comments of every form, old indentation and old
// action-diagram glyphs, listing lines and documentation headers left by
// earlier runs, keyword abbreviations in any case, trailing blanks, CR LF
// line ends, bytes of code page 437, NUL bytes and very long lines.
#ifndef XBFMT_TESTS_XBASE_GENERATOR_H_
#define XBFMT_TESTS_XBASE_GENERATOR_H_

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace xbase {

struct GeneratorSettings {
  int procedures = 4;
  int maxDepth = 4;
  int statementsPerBlock = 6;
  // Longest "very long line" (0: none). Such lines are rare.
  size_t maxLongLine = 0;
  // When set, "List File" directives naming this file are put in (outside
  // TEXT blocks, so they run when directives are on).
  std::string listFile;
  // Listing lines and documentation headers of earlier runs.
  bool oldListings = true;
  // Bytes of 128 and above, and NUL bytes, inside strings and comments.
  bool oddBytes = true;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string Program(const GeneratorSettings& settings) {
    settings_ = settings;
    out_.clear();
    directives_ = 0;
    crlf_ = Chance(20);
    if (Chance(5)) out_ += "\xEF\xBB\xBF";  // a UTF-8 byte order mark
    if (settings_.oldListings && Chance(50)) DocHeader();
    if (Chance(40)) Statements(0, 3);
    for (int p = 0; p < settings_.procedures; ++p) Procedure();
    if (Chance(10)) {
      // A TEXT block that never ends: every line after it is copied.
      Line(Pick({"TEXT", "text"}));
      Line("  unfinished text " + Word());
    }
    if (Chance(10)) {
      // The DOS end-of-file mark, after the last line end or right after its text.
      if (Chance(30) && !out_.empty()) out_.resize(out_.size() - (crlf_ ? 2 : 1));
      out_ += Pick({"\x1A", "\x1A\r\n", "\x1A\n", "\x1A\r\n\r\n"});
    }
    return out_;
  }

  // "List File" directives written by the last Program call.
  int directives() const { return directives_; }

 private:
  bool Chance(int percent) { return Below(100) < percent; }
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::string Pick(std::initializer_list<std::string> options) {
    const int i = Below(static_cast<int>(options.size()));
    return *(options.begin() + i);
  }

  // A keyword, whole or abbreviated to four or more letters, in some case.
  std::string Keyword(const std::string& word) {
    std::string w = word;
    if (w.size() > 4 && w.find(' ') == std::string::npos && Chance(15))
      w.resize(4 + static_cast<size_t>(Below(static_cast<int>(w.size()) - 3)));
    return Cased(w);
  }
  std::string Cased(std::string w) {
    const int style = Below(10);
    for (char& c : w) {
      const bool lower = style < 2 || (style == 2 && Chance(50));
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (style == 3 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
    return w;
  }

  std::string Word() {
    return Pick({"nTotal", "cName", "customer", "balance", "m.count", "lDone", "i", "x", "y",
                 "qty", "price", "aItems[i]", "cust.name", "_pageno", "dDate", "nRec",
                 "for_row", "Text", "next"});
  }
  std::string Value() {
    switch (Below(9)) {
      case 0: return std::to_string(Below(1000));
      case 1: return "'" + Text() + "'";
      case 2: return "\"" + Text() + "\"";
      case 3: return Pick({".T.", ".F.", "DATE()", "RECNO()", "EOF()", "SPACE(10)",
                           "{^2011-04-01}", "{^2011-04-01 10:00}", "{01/01/95}", "{  /  /  }",
                           "{}", "{-1}", "{ 1, 2 }", "{|x| x/2}"});
      case 4: return "SUBSTR(" + Word() + ", 1, " + std::to_string(Below(40)) + ")";
      case 5: return Word() + " + " + Word();
      case 6: return Word() + "*" + Word() + "-1";
      case 7: return "UPPER(" + Word() + ")";
      default: return Word();
    }
  }
  std::string Text() {
    std::string t = Pick({"Name", "Total:", "a && b", "x + y", "Press any key", "It's",
                          "100%", "a;b", "  spaced  ", "*| not a listing"});
    if (settings_.oddBytes && Chance(10)) {
      t += Pick({"\x81\xE1", "\xB3\xBA", "\xC9\xCD\xBB", "\xAB\xA8", "\xC9" "cole", "\xD1" "and\xFA"});
      if (Chance(30)) t += std::string(1, '\0') + "after nul";
    }
    if (t.find('\'') != std::string::npos) t = "It is";  // keep the quotes balanced
    return t;
  }
  std::string Condition() {
    return Pick({"x > 1", "EOF()", "!EOF()", "nTotal >= 100 .AND. lDone", "cName = 'A'",
                 "x#y", "(a+b)*2 > c", "FOUND() .OR. .NOT. DELETED()", "i <= LEN(aItems)"});
  }

  // Old indentation: tabs, blanks and glyphs of an earlier action diagram.
  std::string Leader() {
    std::string l;
    const int n = Below(4);
    for (int i = 0; i < n; ++i) {
      switch (Below(8)) {
        case 0: l += "\t"; break;
        case 1: l += "   "; break;
        case 2: l += "\xBA   "; break;
        case 3: l += "\xB3   "; break;
        case 4: l += "\xC9\xCD"; break;
        case 5: l += "v\xCD\xCD\xCD\xCD\xCD"; break;
        case 6: l += "  "; break;
        default: l += " "; break;
      }
    }
    return l;
  }
  std::string Trailer() {
    switch (Below(12)) {
      case 0: return " ";
      case 1: return "\t";
      case 2: return "  \t ";
      default: return "";
    }
  }

  void Line(const std::string& text) {
    out_ += Leader() + text + Trailer();
    out_ += crlf_ ? "\r\n" : "\n";
  }
  // A line as written: no old indentation (TEXT block lines keep theirs).
  void RawLine(const std::string& text) {
    out_ += text;
    out_ += crlf_ ? "\r\n" : "\n";
  }

  void DocHeader() {
    Line("*!*********************************************************");
    Line("*!");
    Line("*:   Procedure: " + Word());
    Line("*:      Called by: MAIN.PRG");
    Line("*!*********************************************************");
  }
  void OldListing() {
    Line("*|\t" + std::string(68, '*'));
    Line("*|\tStructure for table: CUSTOMER.DBF");
    Line("*|");
    Line("*|\t\tTag : CUSTNO      Key : CUSTNO UNIQUE");
    Line("*|\t" + std::string(68, '*'));
  }

  void Procedure() {
    if (Chance(30)) Line("");
    Line(Keyword(Chance(50) ? "PROCEDURE" : "FUNCTION") + " " +
         Pick({"Main", "Report", "Calc", "ShowTotal", "Init_Data"}));
    if (Chance(40)) Line(Cased("PARAMETERS") + " " + Word() + ", " + Word());
    Statements(1, settings_.statementsPerBlock);
    if (Chance(80)) Line(Keyword("RETURN") + (Chance(50) ? "" : " " + Value()));
  }

  void Statements(int depth, int count) {
    const int n = 1 + Below(count);
    for (int i = 0; i < n; ++i) Statement(depth);
  }

  void Statement(int depth) {
    const bool nest = depth < settings_.maxDepth;
    switch (Below(nest ? 24 : 12)) {
      case 0:
        Line(Word() + " = " + Value());
        break;
      case 1:
        Line(Word() + " = " + Value() + Pick({"  && set it", "\t&& why not", " &&;"}));
        break;
      case 2:
        Line(Pick({"USE customer INDEX cust", "SKIP", "GO TOP", "SELECT 2", "SELE customer",
                   "REPLACE ALL balance WITH balance * 1.1", "STORE 0 TO a, b",
                   "@ 10, 5 SAY 'Name' GET cName PICTURE '@!'", "? 'Total:', nTotal",
                   "DO ShowTotal WITH nTotal", "ON KEY LABEL ALT+F1 DO help", "WAIT",
                   "customer->name = cName", "x[ 1 ] = 2", "x=(a+b)", "EXIT", "LOOP",
                   "RUN del *.dbf", "! copy a.txt+b.txt c.txt", "run /n notepad x.txt",
                   "\xC9" "cole = 1", "\xE1\xE2\xE0\xAE\xAA\xA0 = 2"}));
        break;
      case 3:
        Line(Pick({"* " + Text(), "*", "** section **", "&& " + Text(), "NOTE " + Text(),
                   "* comment ending in a semicolon;", "\\ backslash text " + Text(),
                   "NOTES are not comments", "note"}));
        break;
      case 4:
        // A statement continued over two or three lines.
        Line(Word() + " = " + Value() + " + ;");
        if (Chance(40)) Line(Pick({"* a comment inside the statement", Value()}) +
                             std::string(" + ;"));
        Line(Pick({"ENDIF", "1", "nTotal", "SUBSTR(cName, 2)"}));
        break;
      case 5:
        Line("");
        break;
      case 6:
        if (settings_.oldListings && Chance(40)) {
          OldListing();
        } else if (!settings_.listFile.empty() && Chance(60)) {
          Line(Pick({"*#List File ", "*#LIST FILE ", "*#list file"}) + settings_.listFile);
          ++directives_;
        } else {
          Line(Pick({"*#List Index x", "* #List File x", "*# nothing"}));
        }
        break;
      case 7:
        if (settings_.maxLongLine > 0 && Chance(25)) {
          const size_t length = 1000 + static_cast<size_t>(Below(
                                           static_cast<int>(settings_.maxLongLine) + 1));
          std::string text = "cLong = '";
          while (text.size() < length) text += "0123456789 abc+def;";
          text += "'";
          if (Chance(50)) text += "  && long";
          Line(text);
        } else {
          Line("? " + Value() + ", " + Value());
        }
        break;
      case 8:
        Line(Pick({"x = 1", "y=2", "nRec = RECNO()", "lDone = .T."}) +
             std::string(static_cast<size_t>(Below(40)), ' ') + "&& " + Text());
        break;
      case 9:
        Line(Pick({"END", "ENDI", "ENDDO", "NEXT", "ENDCASE", "ELSE"}));  // unbalanced
        break;
      case 10:
        Line(Pick({"IFX = 1", "IF_X = 1", "DO MyProc", "DO", "FOREACH x", "ELSEX", "END IF",
                   "RETURN_VALUE = 1", "TEXTMERGE = .T.", "IF.T."}));
        // Lines whose structure keyword a squeeze or operator spacing would
        // make or unmake.
        if (Chance(50))
          Line(Pick({"RETURN -1", "RETURN-1", "RETURN [done]", "IF-x", "DO  WHILE x", "DO  CASE",
                     "ENDIF ;", "v \xCD\xCD x = 1"}));
        break;
      case 11:
        Sql();
        break;
      case 12:
      case 13: {
        Line(Keyword("IF") + " " + Condition());
        Statements(depth + 1, 4);
        if (Chance(50)) {
          Line(Keyword(Chance(30) ? "ELSEIF" : "ELSE") + (Chance(30) ? " " + Condition() : ""));
          Statements(depth + 1, 3);
        }
        Line(Keyword("ENDIF"));
        break;
      }
      case 14:
      case 15:
        Line(Keyword("DO WHILE") + " " + Condition());
        Statements(depth + 1, 4);
        if (Chance(30)) Line(Keyword(Chance(50) ? "EXIT" : "LOOP"));
        Line(Keyword("ENDDO"));
        break;
      case 16: {
        Line(Keyword("DO CASE"));
        const int cases = 1 + Below(3);
        for (int c = 0; c < cases; ++c) {
          Line(Keyword("CASE") + " " + Condition());
          Statements(depth + 1, 3);
        }
        if (Chance(50)) {
          Line(Keyword("OTHERWISE"));
          Statements(depth + 1, 2);
        }
        Line(Keyword("ENDCASE"));
        break;
      }
      case 17:
        Line(Keyword("FOR") + " i = 1 TO " + std::to_string(1 + Below(20)));
        Statements(depth + 1, 3);
        Line(Keyword(Chance(50) ? "NEXT" : "ENDFOR"));
        break;
      case 18:
        Line(Keyword("SCAN") + (Chance(50) ? " FOR " + Condition() : ""));
        Statements(depth + 1, 3);
        Line(Keyword("ENDSCAN"));
        break;
      case 19:
        Line(Keyword("WHILE") + " " + Condition());
        Statements(depth + 1, 2);
        Line(Keyword("ENDDO"));
        break;
      case 20:
        TextBlock();
        break;
      case 21:
        Line(Keyword("RETURN"));
        break;
      default:
        Statements(depth + 1, 2);
        break;
    }
  }

  void TextBlock() {
    Line(Keyword("TEXT"));
    const int n = Below(5);
    for (int i = 0; i < n; ++i) {
      // Lines of a TEXT block keep their own leading blanks.
      RawLine(Pick({"  Dear customer,", "\tTotal: 100", "*| not a listing here", "&& text",
                    "IF this is text", "   ", "x = 1 ;", "\xC9\xCD\xCD\xBB box", ""}) +
              Trailer());
    }
    Line(Keyword("ENDTEXT"));
  }

  void Sql() {
    Line(Cased("SELECT") + " a, b ;");
    Line(Cased("FROM") + " customer ;");
    if (Chance(50)) Line("a2, ;");
    Line(Cased("WHERE") + " balance > 0 ;");
    if (Chance(40)) {
      Line(Cased("UNION") + " ;");
      Line(Cased("SELECT") + " k ;");
      Line(Cased("FROM") + " u ;");
    }
    if (Chance(50)) Line(Cased("ORDER BY") + " a ;");
    Line(Cased("INTO") + " CURSOR c");
  }

  std::mt19937 rng_;
  GeneratorSettings settings_;
  std::string out_;
  int directives_ = 0;
  bool crlf_ = false;
};

}  // namespace xbase

#endif  // XBFMT_TESTS_XBASE_GENERATOR_H_
