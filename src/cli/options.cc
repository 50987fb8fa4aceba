// The command line, the environment variable's words and the usage screen.
#include "cli/options.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "base/chars.h"
#include "cli/messages.h"
#include "cli/option_words.h"
#include "platform/platform.h"
#include "format/keyword_file.h"

namespace {

// Fills a unit field (at most 9 characters) with n copies of `c`.
void SetUnit(char (&unit)[10], char c, int n) {
  std::memset(unit, 0, sizeof unit);
  std::memset(unit, c, static_cast<size_t>(n));
}

void DoubleAmount(int index) {
  StructureKeyword& entry = Settings.keywords[static_cast<size_t>(index)];
  entry.amount = static_cast<int16_t>(entry.amount * 2);
}

// Reads an /A or /B character list starting at text[i] (the character after
// the letter). Returns the position of the next switch letter.
size_t ReadCharacterList(const std::string& text, size_t i, char (&field)[20]) {
  ++i;  // the opening quote, whatever it is
  size_t stored = 0;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '\'' || IsLetter(c)) break;  // the end mark is consumed with the list
    if (c == '~') c = '=';
    if (c == '{') c = '<';
    if (c == '}') c = '>';
    field[stored++] = c;
    if (stored == sizeof field - 1) {
      if (i < text.size()) ++i;  // an overlong list loses its twentieth character
      break;
    }
  }
  return i;
}

// Opens the /O= message file. False, after reporting on the console, when it
// cannot be opened.
bool OpenMessageFile(const std::string& name) {
  FILE* file = std::fopen(name.c_str(), "w+");
  if (!file) {
    SetMessageStream(stdout);
    std::fprintf(MessageStream, "Error opening file %s for output!\n", name.c_str());
    return false;
  }
  SetMessageStream(file);
  return true;
}

// Reads the switches of `text` (upper case) from position 1. `typed` is the
// word as given, whose letter case a message file name keeps.
OptionsVerdict ReadSwitches(const std::string& text, const std::string& typed) {
  size_t i = 1;
  const size_t n = text.size();
  while (i < n) {
    const char letter = text[i++];
    const bool more = i < n;
    const char next = more ? text[i] : '\0';
    switch (letter) {
      case '\'':
      case '-':
      case '/':
        break;
      case '#':
        if (!more) return OptionsVerdict::Usage;
        if (next == 'I') {
          Settings.RunDirectives = 0;
          Settings.StripListings = 0;
        } else if (next == 'R') {
          Settings.RunDirectives = 0;
        } else if (IsLetter(next) || IsDigit(next)) {
          return OptionsVerdict::Usage;
        } else {
          Settings.DirectivePrefix[1] = next;
        }
        ++i;
        break;
      case 'A':
      case 'B':
        if (!more) return OptionsVerdict::Usage;
        Settings.SpaceOperators = 1;
        i = ReadCharacterList(text, i, letter == 'A' ? Settings.SpaceAfter : Settings.SpaceBefore);
        break;
      case 'C':
        DoubleAmount(kKeywordDoCase);
        DoubleAmount(kKeywordEndCase);
        break;
      case 'D':
        Settings.SqueezeSpaces = 1;
        break;
      case 'F':
        Settings.IndentProcs = 1;
        Settings.keywords[kKeywordFunction].amount = 1;
        Settings.keywords[kKeywordProcedure].amount = 1;
        break;
      case 'G':
        Settings.ActionDiagram = 1;
        break;
      case 'I': {
        const bool tabs = next == 'T';
        if (tabs) ++i;
        if (i >= n || !IsDigit(text[i])) return OptionsVerdict::Usage;
        const int count = text[i++] - '0';
        Settings.ContinuationWidth = static_cast<uint8_t>(count);
        SetUnit(Settings.ContinuationUnit, tabs ? '\t' : ' ', count);
        break;
      }
      case 'K':
        if (next != 'L' && next != 'U' && next != 'P') return OptionsVerdict::Usage;
        Settings.CapKeywords = 1;
        if (next == 'L') Settings.KeywordsLower = 1;
        if (next == 'U') Settings.KeywordsUpper = 1;
        ++i;
        break;
      case 'M': {
        Settings.AlignComments = 1;
        uint8_t* const targets[] = {&Settings.TabSize, &Settings.CommentColumn, &Settings.CommentStep,
                                    &Settings.CommentResetGap};
        for (uint8_t* target : targets) {
          if (i >= n || !IsDigit(text[i])) break;
          unsigned value = 0;
          while (i < n && IsDigit(text[i]))
            value = (value * 10 + static_cast<unsigned>(text[i++] - '0')) % 256;
          *target = static_cast<uint8_t>(value);
          if (i < n && text[i] == ':') ++i;
        }
        break;
      }
      case 'O':
        if (next != '=') return OptionsVerdict::Usage;
        // The rest of the word is the file name, in the case it was typed.
        return OpenMessageFile(typed.substr(i + 1)) ? OptionsVerdict::Accepted
                                                    : OptionsVerdict::Refused;
      case 'R':
        Settings.RemoveDocHeaders = 1;
        break;
      case 'S':
        if (!IsDigit(next)) return OptionsVerdict::Usage;
        Settings.TabSize = static_cast<uint8_t>(next - '0');
        SetUnit(Settings.IndentUnit, ' ', next - '0');
        ++i;
        break;
      case 'U':
        Settings.CompressKeywords = 1;
        break;
      case 'V':
        if (next == 'U') {
          Settings.TokensUpper = 1;
        } else if (next == 'L') {
          Settings.TokensLower = 1;
        } else {
          return OptionsVerdict::Usage;
        }
        ++i;
        break;
      case 'X':
        Settings.ExpandKeywords = 1;
        break;
      default:
        return OptionsVerdict::Usage;
    }
  }
  return OptionsVerdict::Accepted;
}

// The values of --dialect=.
struct DialectWord {
  const char* value;
  Dialect dialect;
};
constexpr DialectWord kDialectWords[] = {
    {"CLASSIC", Dialect::Classic},
    {"VFP", Dialect::Vfp},
    {"HARBOUR", Dialect::Harbour},
};

// A "--" word (upper case): --dialect= and its value. False when `text` is
// no such word; it is then read as switches, as before there were any.
bool ReadLongWord(const std::string& text, OptionsVerdict& verdict) {
  constexpr std::string_view kDialect = "--DIALECT=";
  if (text.compare(0, kDialect.size(), kDialect) != 0) return false;
  const std::string_view value = std::string_view(text).substr(kDialect.size());
  verdict = OptionsVerdict::Usage;
  for (const DialectWord& word : kDialectWords) {
    if (value == word.value) {
      Settings.dialect = word.dialect;
      verdict = OptionsVerdict::Accepted;
    }
  }
  return true;
}

// Waits for one key, but only where someone can see the prompt and answer
// it: the messages go to the console, and both it and the keyboard are a
// terminal.
void WaitIfInteractive() {
  if (!MessageStreamIsConsole()) return;
  std::fflush(MessageStream);
  if (platform::IsTerminal(platform::StreamDescriptor(stdin)) &&
      platform::IsTerminal(platform::StreamDescriptor(stdout))) {
    platform::WaitForKey();
  }
}

}  // namespace

FormatSettings Settings;
std::string ProgramPath;
std::string ProgramName;

void SetDefaultOptions() { Settings = FormatSettings{}; }

void SetProgramPath(const char* argv0) {
  const std::string given = argv0 ? argv0 : "";
  // Without a directory the program was found on PATH; the file itself is
  // wanted, since the keyword file lies beside it.
  ProgramPath = given.find('/') == std::string::npos ? platform::ExecutablePath(argv0) : given;
  const size_t slash = ProgramPath.rfind('/');
  ProgramName = slash == std::string::npos ? ProgramPath : ProgramPath.substr(slash + 1);
  const size_t dot = ProgramName.rfind('.');
  if (dot != std::string::npos && dot > 0) ProgramName.resize(dot);
}

OptionsVerdict GatherOptionWords(int argCount, char** args, std::vector<std::string>& words) {
  words.clear();
  if (argCount < 2 || argCount > kMaxOptionWords) return OptionsVerdict::Usage;
  for (int k = 0; k < argCount; ++k) words.emplace_back(args[k] ? args[k] : "");
  const char* value = platform::GetEnvironment(ProgramName.c_str());
  if (!value) return OptionsVerdict::Accepted;
  std::string text;
  try {
    text = value;
    text += ' ';
  } catch (const std::bad_alloc&) {
    FailAssertion("EnvVar", 497);
  }
  // Words are separated by runs of spaces; a tab is part of a word.
  size_t i = 0;
  while (words.size() < static_cast<size_t>(kMaxOptionWords)) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (text[i] != ' ') ++i;
    words.emplace_back(text, start, i - start);
  }
  return OptionsVerdict::Accepted;
}

OptionsVerdict ReadOptionWord(const std::string& word, std::string& fileSpec) {
  std::string text = word;
  for (char& c : text) c = static_cast<char>(FoldUpper(c));
  if (text.empty() || (text[0] != '/' && text[0] != '-')) {
    if (text.size() > kMaxFileSpecLength) {
      std::fprintf(MessageStream, "\nFile specification longer than %u characters: %s\n",
                   static_cast<unsigned>(kMaxFileSpecLength), text.c_str());
      return OptionsVerdict::Refused;
    }
    fileSpec = text;
    return OptionsVerdict::Accepted;
  }
  OptionsVerdict verdict;
  if (ReadLongWord(text, verdict)) return verdict;
  return ReadSwitches(text, word);
}

OptionsVerdict FinishOptions(const std::string& fileSpec) {
  if (Settings.CapKeywords || Settings.ExpandKeywords || Settings.CompressKeywords) {
    std::string shownName;
    Settings.words = LoadKeywordFile(ProgramPath, Settings, shownName);
    if (Settings.words && Settings.words->tooMany()) {
      std::fprintf(MessageStream, "\nKey word file %s holds more than %u words; the rest are ignored.",
                   shownName.c_str(), static_cast<unsigned>(KeywordTables::kMaxWords));
    }
    if (!Settings.words) {
      std::fprintf(MessageStream, "Cannot open key word input file %s.\n", shownName.c_str());
      Settings.CapKeywords = 0;
      Settings.ExpandKeywords = 0;
      Settings.CompressKeywords = 0;
    }
  }
  if (fileSpec.empty()) return OptionsVerdict::Usage;
  // Comment alignment steps by both numbers; zero would never reach a column.
  if (Settings.AlignComments && (Settings.TabSize == 0 || Settings.CommentStep == 0)) {
    std::fprintf(MessageStream,
                 "\nInvalid /M setting: tab size and spacing increment must be at least 1.\n");
    return OptionsVerdict::Refused;
  }
  Settings.CommentColumn = static_cast<uint8_t>(Settings.CommentColumn - 1);
  if (Settings.ContinuationUnit[0] == '\t') Settings.ContinuationWidth = Settings.TabSize;
  if (Settings.ActionDiagram) Settings.ContinuationWidth = 5;
  return OptionsVerdict::Accepted;
}

OptionsVerdict ParseOptionWords(int argCount, char** args, std::string& fileSpec) {
  SetDefaultOptions();
  fileSpec.clear();
  SetProgramPath(argCount > 0 && args ? args[0] : nullptr);
  std::vector<std::string> words;
  OptionsVerdict verdict = GatherOptionWords(argCount, args, words);
  for (size_t k = 1; verdict == OptionsVerdict::Accepted && k < words.size(); ++k) {
    verdict = ReadOptionWord(words[k], fileSpec);
  }
  if (verdict != OptionsVerdict::Accepted) return verdict;
  return FinishOptions(fileSpec);
}

void ParseOptions(int argCount, char** args, std::string& fileSpec) {
  switch (ParseOptionWords(argCount, args, fileSpec)) {
    case OptionsVerdict::Accepted:
      return;
    case OptionsVerdict::Usage:
      ShowUsage(ProgramName);
    case OptionsVerdict::Refused:
      break;
  }
  ExitRun(ExitStatus::Failure);
}

void ShowUsage(const std::string& programName) {
  // Each text is written with the program name for its %s.
  static const char* const kFirstPage[] = {
      "\n%s V1.68 - Source Code Indentation Program For FoxPro, Clipper, and dBase\n",
      "\nUSAGE - %s < FileSpec >[.EXT] | @<FileList> /<Options>\n",
      "\n<FileSpec> is any legal DOS file specification, and may include wild card ",
      "\n   characters *, and ?.  If no extension is specified, .PRG is assumed.",
      "\n   Extension may not be .BAK or contain wild card characters.",
      "\n/A have characters (contained within ' marks) receive spaces afterwards.",
      "\n/B have characters (contained within ' marks) receive spaces preceding.",
      "\n   ~ translates to =, { to <, and } to > for /A and /B",
      "\n/C have DO CASE/CASE structures receive extra indentation.",
      "\n/D delete unnecessary spaces and tabs from program file.",
      "\n/F Have procedures and functions receive extra indentation.",
      "\n/G Add Action Diagram Symbols",
      "\n/I[T]n specifies additional spaces (/In) or tabs (/ITn) for lines where the\n"
      "   previous line ended in a semi-colon.  Default is 3 spaces.",
      "\n/K[ L | U | P] Keywords are lower-cased, upper-case, or proper-case.",
      "\n   Keywords are contained in the file %s.WRD",
      "\n/M[n1:n2:n3:n4] Align Comments.  n1 is editor tab size (default 4).\n"
      "   n2 is column to start alignment on (default 33).\n"
      "   n3 Spacing increment size (default 8). n4 is reset gap width (default 16).",
      "\n\nPress Any Key To Continue...",
  };
  static const char* const kSecondPage[] = {
      "\r/O=<FileName> Output Messages To File <FileName>",
      "\n/R remove SNAP!/FOXDOC comment headers",
      "\n/Sn Use n spaces for indentation.  Default indentation is one tab.",
      "\n/U Compress Key Words !!!! REFER TO WARNINGS IN MANUAL !!!!",
      "\n/V[ U | L ] Change case of tokens to Upper, or Lower. (When /K Selected)",
      "\n/X Expand Abbreviated Keywords !!!! REFER TO WARNINGS IN MANUAL !!!!",
      "\n@<FileList> Process list of files contained in <FileList>.",
      "\n#[ R | I | ? ] Remove/Ignore/Specify Directive Comments\n",
      "\nParameters may also be set by using the DOS environment variable %s.",
      "\nI.E. from the DOS prompt type SET %s=/<Option1><Option2>...\n",
      "\nExample: %s *.PRG /S3FC\n",
      "\nExample: SET %s=/A',([-+~{}*!/$'B')]$-+*/~{}'FCS2IT1KUVLR\n",
      "\n         %s *\n",
  };
  const char* name = programName.c_str();
  for (const char* text : kFirstPage) std::fprintf(MessageStream, text, name);
  WaitIfInteractive();
  for (const char* text : kSecondPage) std::fprintf(MessageStream, text, name);
  if (MessageStreamIsConsole()) {
    std::fputs("\n\t\tPress Any Key To Close Window...", MessageStream);
    WaitIfInteractive();
  }
  ExitRun(ExitStatus::Failure);
}
