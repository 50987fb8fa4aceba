// The single pass against the passes one by one, on generated lines: the
// same text and the same warnings, in order, wherever the single pass takes
// a line.
#include "format/line_rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "format/keyword_file.h"
#include "format/settings.h"

namespace {

// Keywords of every kind the tables hold: abbreviable ones, case-only ones
// ('!'), words with digits (after which a token's case search may reach into
// the digits), words that share long beginnings, and structure keywords.
constexpr const char* kKeywordText =
    "Replace\nReplicate\nDelete\nDeleted\nRecall\nAppend\nSelect\nSet\n!Date\n!Total\n"
    "Log10\nBin2I\nI2Bin\nEndCase\nEndIf\nEndDo\nOtherwise\nProcedure\nFunction\nReturn\n"
    "Note\nNotebook\nCase\nDo\nWhile\nIf\nElse\nFor\nNext\nKeyboard\nKey\nMonkey\n.AND.\n"
    "#Define\n_Screen\nCount\nSum\nWith\nOrder\nBy\nGroup\n";

// Pieces a line is made of; the last ones are arrays and code blocks, and
// texts that are or only begin like date literals.
const std::vector<std::string> kPieces = {
    "REPLACE",   "repla", "Repl",       "dele",        "DELETED",    "recal",  "appe",
    "sele",      "SET",   "date",       "Total",       "log10",      "LOG",    "bin2i",
    "BIN",       "I",     "i2bin",      "endc",        "ENDIF",      "enddo",  "otherw",
    "proc",      "func",  "RETURN",     "note",        "notebook",   "case",   "do",
    "while",     "if",    "else",       "for",         "next",       "keyb",   "key",
    "monk",      "x",     "lnTotal",    "Proc426",     "m.total",    ".and.",  "#defi",
    "_scre",     "count", "with",       "order",       "by",         "group",  "run",
    "v",         "V",     "a#b",        "1",           "42",         " ",      " ",
    " ",         "  ",    "\t",         " \t ",        "=",          "==",     ":=",
    "+=",        "-",     "+",          "->",          "*",          "/",      "$",
    "<",         ">",     "<=",         "!",           "(",          ")",      "()",
    "[",         "]",     ",",          ";",           ".",          "&",      "&&",
    "&& note x", "'str'", "\"a b\"",    "'open",       "\"",         "?",      "@",
    "#",         "_",     "{",          "{^x}",        "{01/02/03}", "\xCD",   "\xB3 ",
    "v\xCDx",    "}",     "{|x|",       "{||",         "|",          "{1, 2}", "{ 1 }",
    "{-1}",      "{}",    "{  /  /  }", "{1 - 2 - 3}", "{01/01/95",  "{1.5.}", "^",
    "%",         "**",    "^=",         "%=",          "**=",
};

// Words a line's start is read by, in the forms the rewrites give them and
// others: structure keywords whole, abbreviated and in two words, RUN and
// NOTE, and words that only begin like them.
const std::vector<std::string> kLeads = {
    "CASE", "case", "Do Case", "DO  CASE", "do while", "DO WHIL", "do", "DO", "IF", "if",
    "ELSE", "elseif", "ENDC", "endcase", "ENDDO", "endi", "ENDIF", "FOR", "for", "NEXT",
    "OTHERW", "otherwise", "PROC", "procedure", "FUNC", "function", "RETURN", "retu", "SELE",
    "select", "SCAN", "TEXT", "text", "WHILE", "whil", "EXIT", "LOOP", "note", "NOTE",
    "notebook", "run", "RUN", "ru", "set", "SET", "seek", "endd", "end", "ENDFOR", "FROM",
    "WHERE", "GROUP BY", "order by", "INTO", "UNION", "casex", "CASE_", "Case.x", "iff",
};

// A line of random pieces; with `leads`, one of those first.
std::string RandomLine(std::mt19937& random, const std::vector<std::string>* leads = nullptr) {
  std::uniform_int_distribution<size_t> piece(0, kPieces.size() - 1);
  std::uniform_int_distribution<int> count(1, 9);
  std::string line;
  if (leads) line = (*leads)[random() % leads->size()];
  for (int n = count(random); n > 0; --n) line += kPieces[piece(random)];
  // A line's text begins past its leader and has no trailing blanks.
  size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  line.erase(0, start);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

struct Switches {
  const char* name;
  void (*set)(FormatSettings&);
};

void SetSpacing(FormatSettings& s, const char* before, const char* after) {
  s.SpaceOperators = 1;
  std::strncpy(s.SpaceBefore, before, sizeof s.SpaceBefore - 1);
  std::strncpy(s.SpaceAfter, after, sizeof s.SpaceAfter - 1);
}

const Switches kSwitches[] = {
    {"all",
     [](FormatSettings& s) {
       s.CapKeywords = s.ExpandKeywords = s.CompressKeywords = s.SqueezeSpaces = 1;
       SetSpacing(s, ")]$-+*/=<>", ",([-+=<>*!/$");
     }},
    {"case upper, tokens lower",
     [](FormatSettings& s) { s.CapKeywords = s.KeywordsUpper = s.TokensLower = 1; }},
    {"case lower, tokens upper, squeeze",
     [](FormatSettings& s) {
       s.CapKeywords = s.KeywordsLower = s.TokensUpper = s.SqueezeSpaces = 1;
     }},
    {"tokens lower, squeeze",
     [](FormatSettings& s) { s.CapKeywords = s.TokensLower = s.SqueezeSpaces = 1; }},
    {"expand", [](FormatSettings& s) { s.ExpandKeywords = 1; }},
    {"compress", [](FormatSettings& s) { s.CompressKeywords = 1; }},
    {"expand and case", [](FormatSettings& s) { s.ExpandKeywords = s.CapKeywords = 1; }},
    {"squeeze", [](FormatSettings& s) { s.SqueezeSpaces = 1; }},
    {"space before", [](FormatSettings& s) { SetSpacing(s, ")]$-+*/=<>", ""); }},
    {"space after", [](FormatSettings& s) { SetSpacing(s, "", ",([-+=<>*!/$"); }},
    {"squeeze and space",
     [](FormatSettings& s) {
       s.SqueezeSpaces = 1;
       SetSpacing(s, "=+-:", "=+-;:");
     }},
    // A blank may be spaced too.
    {"space blanks",
     [](FormatSettings& s) {
       s.SqueezeSpaces = 1;
       SetSpacing(s, " +", " ,");
     }},
};

struct Outcome {
  std::string text;
  std::vector<std::string> warnings;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << '"' << outcome.text << '"';
  for (const std::string& w : outcome.warnings) out << " [" << w << ']';
  return out;
}

Outcome Collect(std::string text, const std::vector<const char*>& assigned) {
  Outcome outcome{std::move(text), {}};
  for (const char* w : assigned) outcome.warnings.emplace_back(w);
  return outcome;
}

// One switch set with its keyword file: the settings, the spacing sets, the
// single pass and the passes' scratch strings.
struct Rig {
  Rig(const Switches& switches, const std::string& keywordText,
      Dialect dialect = Dialect::Classic) {
    switches.set(settings);
    settings.dialect = dialect;
    settings.words = LoadKeywordText(keywordText, settings);
    before = MakeSpacingSet(settings.SpaceBefore, sizeof settings.SpaceBefore);
    after = MakeSpacingSet(settings.SpaceAfter, sizeof settings.SpaceAfter);
    onePass = std::make_unique<OnePassRewriter>(settings, before, after);
  }
  // The line by the passes.
  Outcome ByPasses(std::string line, const rewrite::LineContext& context) {
    std::vector<const char*> warnings;
    RewriteByPasses(line, context, settings, before, after, scratchBefore, scratch, warnings);
    return Collect(std::move(line), warnings);
  }
  FormatSettings settings;
  SpacingSet before, after;
  std::unique_ptr<OnePassRewriter> onePass;
  std::string scratchBefore, scratch;
};

// Runs `lines` random lines through both ways for each switch set and each
// context; returns how many the single pass took.
// With `freshNames`, each line also holds that many names never seen
// before, which fill the table of tokens and make it start again.
size_t CompareOn(const std::string& keywordText, int lines, unsigned seed,
                 const std::vector<std::string>* leads = nullptr, int freshNames = 0,
                 Dialect dialect = Dialect::Classic) {
  std::mt19937 random(seed);
  size_t taken = 0;
  const rewrite::LineContext contexts[] = {
      {true, true, false, false, dialect},  {false, false, false, false, dialect},
      {true, true, true, false, dialect},   {true, true, true, true, dialect},
      {true, false, false, false, dialect},
  };
  for (const Switches& switches : kSwitches) {
    Rig rig(switches, keywordText, dialect);
    EXPECT_TRUE(rig.onePass->usable()) << switches.name;
    std::string lastText = "x";
    for (int i = 0; i < lines; ++i) {
      std::string line = RandomLine(random, leads);
      for (int k = 0; k < freshNames; ++k)
        line += (k % 2 ? " + n" : ", name") + std::to_string(i * freshNames + k);
      if (line.empty()) continue;
      const rewrite::LineContext& context = contexts[random() % std::size(contexts)];
      const Outcome byPasses = rig.ByPasses(line, context);
      std::vector<const char*> oneWarnings;
      // In place, or from the line into a string that holds the last line's
      // text (longer or shorter than this one's).
      const bool inPlace = i % 2 == 0;
      std::string inOne = inPlace ? line : lastText;
      const std::string untouched = inOne;
      const bool took = inPlace ? rig.onePass->Rewrite(inOne, context, oneWarnings)
                                : rig.onePass->Rewrite(line, inOne, context, oneWarnings);
      lastText = took ? inOne : line;
      if (!took) {
        EXPECT_EQ(inOne, untouched) << "a declined line leaves the text as it was";
        EXPECT_TRUE(oneWarnings.empty());
        continue;
      }
      ++taken;
      EXPECT_EQ(Collect(inOne, oneWarnings), byPasses)
          << switches.name << ", line \"" << line << "\", context " << context.keywordsRead
          << context.statementStart << context.continued << context.actionDiagram;
    }
  }
  return taken;
}

TEST(OnePassTest, SameAsThePassesOnGeneratedLines) {
  const size_t taken = CompareOn(kKeywordText, 20000, 19);
  // Most lines are taken: the comparison is not an empty one.
  EXPECT_GT(taken, std::size(kSwitches) * 20000 / 4);
}

std::string ShippedKeywordText() {
  std::ifstream file(std::string(XBFMT_SOURCE_DIR) + "/xbfmt.WRD", std::ios::binary);
  EXPECT_TRUE(file) << "xbfmt.WRD";
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(OnePassTest, SameAsThePassesWithTheShippedKeywordFile) {
  CompareOn(ShippedKeywordText(), 1500, 7);
}

// Lines that begin with a structure keyword, or nearly, are the ones whose
// start the rewrites may change the reading of.
TEST(OnePassTest, SameAsThePassesOnLinesThatBeginWithKeywords) {
  CompareOn(kKeywordText, 20000, 23, &kLeads);
  CompareOn(ShippedKeywordText(), 3000, 29, &kLeads);
}

// Under a dialect, lines that may begin with its rows, and gaps that
// squeezing would make a Harbour comment of.
TEST(OnePassTest, SameAsThePassesUnderEachDialect) {
  std::vector<std::string> leads = kLeads;
  for (const char* lead : {"SWITCH ", "switch", "CLASS ", "clas", "END ", "end", "TRY", "WITH ",
                           "with", "ENDWITH", "DEFINE CLASS ", "defi clas", "BEGIN SEQUENCE",
                           "STATIC FUNCTION ", "METHOD ", "y / /", "a / *", "/ /", "/ *"})
    leads.push_back(lead);
  for (const Dialect dialect : {Dialect::Vfp, Dialect::Harbour})
    CompareOn(kKeywordText, 4000, 37, &leads, 0, dialect);
}

// Squeezing "{ ^" makes a date-time literal, which the spacing after it
// leaves alone: the single pass gives what the passes give.
TEST(OnePassTest, ASqueezeThatMakesADateLiteralIsFollowed) {
  const Switches* squeezeAndSpace = nullptr;
  for (const Switches& switches : kSwitches)
    if (std::string_view(switches.name) == "squeeze and space") squeezeAndSpace = &switches;
  ASSERT_NE(squeezeAndSpace, nullptr);
  Rig rig(*squeezeAndSpace, kKeywordText);
  for (const char* line :
       {"a{ ^ =b{-1}", "x = { ^2024-01-01 + 1}", "y({\t ^ 1}, 2)", "z{ 1 ^ 2}"}) {
    const rewrite::LineContext context{};
    std::string inOne = line;
    std::vector<const char*> warnings;
    if (rig.onePass->Rewrite(inOne, context, warnings)) {
      EXPECT_EQ(Collect(inOne, warnings), rig.ByPasses(line, context)) << line;
    }
  }
}

// A table that fills starts again with what it found more than once: the
// keywords' texts, warnings and readings as a lead must come back whole.
TEST(OnePassTest, SameAsThePassesWhileTheTableStartsAgain) {
  CompareOn(kKeywordText, 6000, 31, &kLeads, 3);
}

// Longer lines seen again come from the table of lines seen, which writes
// over its oldest records: every sight must still give the passes' text
// and warnings for its own context. The lines are more than the table
// holds, so that records go while others are found.
TEST(OnePassTest, SameAsThePassesOnLongerLinesSeenAgain) {
  std::mt19937 random(37);
  std::vector<std::string> pool;
  while (pool.size() < 1500) {
    std::string line = RandomLine(random, pool.size() % 2 ? &kLeads : nullptr);
    while (line.size() <= 24) line += " " + RandomLine(random);
    if (line.size() <= 256) pool.push_back(line);
  }
  const rewrite::LineContext contexts[] = {{true, true, false, false},
                                           {false, false, false, false},
                                           {true, false, false, false},
                                           {true, true, true, false},
                                           {true, true, true, true}};
  for (const Switches& switches : kSwitches) {
    Rig rig(switches, kKeywordText);
    size_t taken = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::string& line = pool[random() % pool.size()];
      const rewrite::LineContext& context = contexts[random() % std::size(contexts)];
      std::string inOne = line;
      std::vector<const char*> oneWarnings;
      if (!rig.onePass->Rewrite(inOne, context, oneWarnings)) continue;
      ++taken;
      ASSERT_EQ(Collect(inOne, oneWarnings), rig.ByPasses(line, context))
          << switches.name << ", line \"" << line << "\", sight " << i;
    }
    EXPECT_GT(taken, size_t{20000 / 4}) << switches.name;
  }
}

// A line of many tokens not seen before grows the table's text store while
// the line is split: the texts taken before it moved must still be right.
TEST(OnePassTest, LongLinesOfNewTokensOnAFreshRewriter) {
  for (const Switches& switches : kSwitches) {
    Rig rig(switches, kKeywordText);
    std::string line = "repl";
    for (int i = 0; i < 300; ++i) {
      line += i % 3 == 0 ? " + " : i % 3 == 1 ? "  ,dele" : " = ";
      for (int k = i; k > 0; k /= 26) line += static_cast<char>('a' + k % 26);
      line += "x";
    }
    std::string inOne = line;
    std::vector<const char*> oneWarnings;
    ASSERT_TRUE(rig.onePass->Rewrite(inOne, {}, oneWarnings)) << switches.name;
    EXPECT_EQ(Collect(inOne, oneWarnings), rig.ByPasses(line, {})) << switches.name;
  }
}

// The same token seen again comes from the table: its warnings too, once
// per sight and in the order of the line.
TEST(OnePassTest, WarningsRepeatForEverySight) {
  FormatSettings settings;
  settings.CapKeywords = 1;
  settings.words = LoadKeywordText("Date\nTotal\n", settings);
  const SpacingSet none = MakeSpacingSet("", 1);
  OnePassRewriter onePass(settings, none, none);
  for (int round = 0; round < 2; ++round) {
    std::string line = "date = total; total =1, date";
    std::vector<const char*> assigned;
    ASSERT_TRUE(onePass.Rewrite(line, {}, assigned));
    EXPECT_EQ(line, "Date = Total; Total =1, Date");
    ASSERT_EQ(assigned.size(), 2u);
    EXPECT_STREQ(assigned[0], "Date");
    EXPECT_STREQ(assigned[1], "Total");
  }
}

// The table of gaps seen keys a gap's neighbours by kind: a letter or digit
// beside a gap must be told apart from no other by the squeeze's and the
// spacing's choices.
TEST(OnePassTest, GapRewritesTellNoLetterOrDigitApart) {
  const int neighbours[] = {'a', 'Z', 'q', '0', '9'};
  for (int other = -1; other < 256; ++other) {
    for (const int c : neighbours) {
      EXPECT_EQ(SqueezeKeepsBlank(c, other), SqueezeKeepsBlank('a', other)) << c << ' ' << other;
      EXPECT_EQ(SqueezeKeepsBlank(other, c), SqueezeKeepsBlank(other, 'a')) << other << ' ' << c;
      for (int ch = 0; ch < 256; ++ch) {
        const auto op = static_cast<unsigned char>(ch);
        EXPECT_EQ(SpaceBeforeVerdict(op, c, other), SpaceBeforeVerdict(op, 'a', other));
        EXPECT_EQ(SpaceBeforeVerdict(op, other, c), SpaceBeforeVerdict(op, other, 'a'));
        EXPECT_EQ(SpaceAfterVerdict(op, c, other), SpaceAfterVerdict(op, 'a', other));
        EXPECT_EQ(SpaceAfterVerdict(op, other, c), SpaceAfterVerdict(op, other, 'a'));
      }
    }
  }
}

// "v" is a letter and an arrow's head: a line that begins with it, or with
// a "V" that a rewrite may make one, begins a leader when a rewrite puts the
// arrow's line right after it. Taken or not, such lines come out as the
// passes make them.
// A keyword rewrite may give the leading word a dialect's row to begin:
// STATUS, compressed to STAT, begins STATIC PROCEDURE in Harbour. The passes
// keep the word; so must the single pass, or leave the line to them.
TEST(OnePassTest, ALeadingWordThatARewriteMakesARowsWord) {
  const Switches compress = {"compress", [](FormatSettings& s) { s.CompressKeywords = 1; }};
  for (const Dialect dialect : {Dialect::Classic, Dialect::Harbour}) {
    Rig rig(compress, "Status\nProcedure\n", dialect);
    rewrite::LineContext context;
    context.dialect = dialect;
    for (const std::string line : {"STATUS PROCEDURE x", "status procedure"}) {
      const Outcome byPasses = rig.ByPasses(line, context);
      std::string text = line;
      std::vector<const char*> warnings;
      if (rig.onePass->Rewrite(text, context, warnings)) {
        EXPECT_EQ(Collect(text, warnings), byPasses) << line;
      }
      if (dialect == Dialect::Harbour) {
        EXPECT_EQ(byPasses.text.substr(0, 6), line.substr(0, 6));
      }
    }
  }
}

TEST(OnePassTest, LinesThatBeginWithALetterThatIsAGlyph) {
  const char* const lines[] = {
      "v \xCDx",  "V \xCDx",  "v\t\xCD\xCDy = 1", "V  \xCD(x)",
      "vx \xCDx", "Vx \xCDx", "Val(x)",           "v = 1",
      "V",        "v()",
  };
  const rewrite::LineContext contexts[] = {{true, true, false, false}, {true, true, false, true}};
  size_t taken = 0;
  for (const Switches& switches : kSwitches) {
    Rig rig(switches, kKeywordText);
    for (const char* line : lines) {
      for (const rewrite::LineContext& context : contexts) {
        std::string inOne = line;
        std::vector<const char*> oneWarnings;
        if (!rig.onePass->Rewrite(inOne, context, oneWarnings)) continue;
        ++taken;
        EXPECT_EQ(Collect(inOne, oneWarnings), rig.ByPasses(line, context))
            << switches.name << ", line \"" << line << '"';
      }
    }
  }
  EXPECT_GT(taken, 0u);
}

// Settings the single pass does not follow send every line to the passes.
TEST(OnePassTest, DeclinesSettingsItCannotFollow) {
  struct Case {
    const char* words;
    const char* spaceBefore;
  };
  const Case cases[] = {
      {"Set Order\n", ""},   // a keyword of two words
      {"Sys(2015)\n", ""},   // a keyword with brackets
      {"Set\n", "\"="},      // a quote to space
      {"Set\n", "&"},        // the comment mark to space
      {"Set\n", "._"},       // token characters to space
  };
  for (const Case& c : cases) {
    FormatSettings settings;
    settings.CapKeywords = 1;
    SetSpacing(settings, c.spaceBefore, "");
    settings.words = LoadKeywordText(c.words, settings);
    const SpacingSet before = MakeSpacingSet(settings.SpaceBefore, sizeof settings.SpaceBefore);
    const SpacingSet after = MakeSpacingSet(settings.SpaceAfter, sizeof settings.SpaceAfter);
    OnePassRewriter onePass(settings, before, after);
    EXPECT_FALSE(onePass.usable()) << c.words << " / " << c.spaceBefore;
    std::string line = "set x";
    std::vector<const char*> assigned;
    EXPECT_FALSE(onePass.Rewrite(line, {}, assigned));
  }
}

// A kept rewriter serves the settings it was made for, and its spacing sets
// outlive the ones it was given; other settings get a rewriter of their own.
TEST(RewriterKeepTest, KeepsTheRewriterForItsSettingsAndMakesANewOneForOthers) {
  FormatSettings proper;
  proper.CapKeywords = 1;
  proper.words = LoadKeywordText("Date\nTotal\n", proper);
  FormatSettings upper = proper;
  upper.KeywordsUpper = 1;
  upper.SpaceOperators = 1;
  std::strncpy(upper.SpaceBefore, "=", sizeof upper.SpaceBefore - 1);
  upper.words = LoadKeywordText("Date\nTotal\n", upper);
  const std::string line = "x=date+ total";
  auto rewrite = [&line](OnePassRewriter& rewriter) {
    std::string text = line;
    std::vector<const char*> assigned;
    EXPECT_TRUE(rewriter.Rewrite(text, {}, assigned));
    return Collect(text, assigned);
  };
  auto fresh = [&](const FormatSettings& settings) {
    Rig rig({"", [](FormatSettings&) {}}, "");
    rig.settings = settings;
    rig.before = MakeSpacingSet(settings.SpaceBefore, sizeof settings.SpaceBefore);
    rig.after = MakeSpacingSet(settings.SpaceAfter, sizeof settings.SpaceAfter);
    OnePassRewriter rewriter(rig.settings, rig.before, rig.after);
    return rewrite(rewriter);
  };
  RewriterKeep keep;
  auto kept = [&keep](const FormatSettings& settings) {
    // Sets that are gone by the time the rewriter is used.
    const SpacingSet before = MakeSpacingSet(settings.SpaceBefore, sizeof settings.SpaceBefore);
    const SpacingSet after = MakeSpacingSet(settings.SpaceAfter, sizeof settings.SpaceAfter);
    return &keep.For(settings, before, after);
  };
  ASSERT_NE(fresh(proper), fresh(upper)) << "the two settings must rewrite the line apart";
  OnePassRewriter* first = kept(proper);
  EXPECT_EQ(rewrite(*first), fresh(proper));
  EXPECT_EQ(kept(proper), first) << "the same settings keep their rewriter";
  EXPECT_EQ(rewrite(*kept(upper)), fresh(upper));
  EXPECT_EQ(rewrite(*kept(proper)), fresh(proper));
}

}  // namespace
