// The command line, the environment variable's words and the usage screen.
#include "cli/options.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "base/chars.h"
#include "cli/file_selection.h"
#include "cli/messages.h"
#include "cli/option_words.h"
#include "platform/platform.h"
#include "format/keyword_file.h"
#include "base/text.h"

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
    SetMessageStream(ConsoleStream());
    std::fprintf(MessageStream, "Error opening file %s for output!\n", name.c_str());
    return false;
  }
  SetMessageStream(file);
  return true;
}

// An /O= file that exists already: opening it empties it, so it is opened
// only once the file specification is known, and not at all when the run
// would read it (a file pattern or the list selects it, or it is the
// list itself).
std::string WaitingMessageFile;
bool MessageFileWaits = false;

// Opens the waiting message file, if any; a later message of the options
// then goes into it, as it would have without the wait.
bool OpenWaitingMessageFile() {
  if (!MessageFileWaits) return true;
  MessageFileWaits = false;
  return OpenMessageFile(WaitingMessageFile);
}

bool TakeMessageFile(const std::string& name) {
  if (!OpenWaitingMessageFile()) return false;
  if (!platform::FileExists(name)) return OpenMessageFile(name);
  WaitingMessageFile = name;
  MessageFileWaits = true;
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
        return TakeMessageFile(typed.substr(i + 1)) ? OptionsVerdict::Accepted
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

// Sets the run's mode. --check and --diff together make a diff (it names
// the files too); --stdin goes with neither.
OptionsVerdict SetMode(RunMode mode) {
  const bool stdinNow = Options.mode == RunMode::Stdin;
  const bool compareNow = Options.mode == RunMode::Check || Options.mode == RunMode::Diff;
  if ((mode == RunMode::Stdin && compareNow) || (mode != RunMode::Stdin && stdinNow)) {
    Options.usageReason = "--stdin cannot be combined with --check or --diff";
    return OptionsVerdict::Usage;
  }
  if (!(mode == RunMode::Check && Options.mode == RunMode::Diff)) Options.mode = mode;
  return OptionsVerdict::Accepted;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  return true;
}

// A word that begins with "--": its name (letter case ignored) and, for
// the words written --name=value, what reads the value (false when it is not
// one the word takes).
struct LongWord {
  std::string_view name;
  bool takesValue;
  OptionsVerdict (*read)(std::string_view value);
};

const LongWord kLongWords[] = {
    {"stdin", false, [](std::string_view) { return SetMode(RunMode::Stdin); }},
    {"stdin-name", true,
     [](std::string_view value) {
       Options.stdinName = std::string(value);
       Options.stdinNameGiven = true;
       return OptionsVerdict::Accepted;
     }},
    {"check", false, [](std::string_view) { return SetMode(RunMode::Check); }},
    {"diff", false, [](std::string_view) { return SetMode(RunMode::Diff); }},
    {"dialect", true,
     [](std::string_view value) {
       static const struct {
         std::string_view name;
         Dialect dialect;
       } kDialects[] = {{"classic", Dialect::Classic}, {"vfp", Dialect::Vfp},
                        {"harbour", Dialect::Harbour}};
       for (const auto& known : kDialects) {
         if (EqualNoCase(value, known.name)) {
           Settings.dialect = known.dialect;
           return OptionsVerdict::Accepted;
         }
       }
       return OptionsVerdict::Usage;
     }},
    {"quiet", false,
     [](std::string_view) {
       Options.quiet = true;
       Options.verbose = false;
       return OptionsVerdict::Accepted;
     }},
    {"verbose", false,
     [](std::string_view) {
       Options.verbose = true;
       Options.quiet = false;
       return OptionsVerdict::Accepted;
     }},
    {"jobs", true,
     [](std::string_view value) {
       // A number of 1 or more: the threads that format files ahead of the
       // run (1: one file at a time, as the run itself).
       int jobs = 0;
       for (char c : value) {
         if (c < '0' || c > '9' || jobs > 10000) return OptionsVerdict::Usage;
         jobs = jobs * 10 + (c - '0');
       }
       if (value.empty() || jobs < 1) return OptionsVerdict::Usage;
       Options.jobs = jobs;
       return OptionsVerdict::Accepted;
     }},
    {"help", false, [](std::string_view) { return OptionsVerdict::Help; }},
    {"version", false, [](std::string_view) { return OptionsVerdict::Version; }},
};

// Reads a word that begins with "--" (but is not "--" itself). A word the
// table does not know is read as switches when the old grammar takes it
// (--S3 has always meant /S3); otherwise it is a usage error that names it.
OptionsVerdict ReadLongWord(const std::string& word) {
  const std::string_view text = std::string_view(word).substr(2);
  const size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  for (const LongWord& entry : kLongWords) {
    if (!EqualNoCase(name, entry.name)) continue;
    if (entry.takesValue != (equals != std::string_view::npos)) break;
    Options.longWordsUsed = true;
    const OptionsVerdict verdict =
        entry.read(entry.takesValue ? text.substr(equals + 1) : std::string_view());
    if (verdict == OptionsVerdict::Usage && Options.usageReason.empty())
      Options.usageReason = "unknown value in the word " + word;
    return verdict;
  }
  std::string upper = word;
  for (char& c : upper) c = static_cast<char>(FoldUpper(c));
  FormatSettings before = Settings;
  if (ReadSwitches(upper, word) == OptionsVerdict::Accepted) return OptionsVerdict::Accepted;
  Settings = before;
  Options.longWordsUsed = true;
  Options.usageReason = "unknown word " + word;
  return OptionsVerdict::Usage;
}

// True when a word asks for a run whose standard output carries its result.
bool ReservesStandardOutput(const std::vector<std::string>& words, size_t commandLineWords) {
  for (size_t k = 1; k < words.size(); ++k) {
    if (k < commandLineWords && words[k] == "--") {
      k = commandLineWords - 1;  // the rest of the command line is file words
      continue;
    }
    if (EqualNoCase(words[k], "--stdin") || EqualNoCase(words[k], "--check") ||
        EqualNoCase(words[k], "--diff"))
      return true;
  }
  return false;
}

// The program path whose keyword file is used: the one beside the program,
// or, when there is none there, the one in ../share/xbfmt/ of an installed
// tree. (The first is the one named when neither is found.)
std::string KeywordProgramPath() {
  std::string found;
  if (platform::FindPathNoCase(KeywordFileName(ProgramPath), found)) return ProgramPath;
  const size_t nameStart = NameStart(ProgramPath);
  const std::string shared =
      ProgramPath.substr(0, nameStart) + "../share/xbfmt/" + ProgramPath.substr(nameStart);
  if (platform::FindPathNoCase(KeywordFileName(shared), found)) return shared;
  return ProgramPath;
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

RunOptions Options;

void SetDefaultOptions() {
  Settings = FormatSettings{};
  Options = RunOptions{};
}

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

OptionsVerdict GatherOptionWords(int argCount, char** args, std::vector<std::string>& words,
                                 size_t* commandLineWords) {
  words.clear();
  if (commandLineWords) *commandLineWords = 0;
  if (argCount < 2) return OptionsVerdict::Usage;
  for (int k = 0; k < argCount; ++k) words.emplace_back(args[k] ? args[k] : "");
  if (commandLineWords) *commandLineWords = words.size();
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
  for (;;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (text[i] != ' ') ++i;
    words.emplace_back(text, start, i - start);
  }
  return OptionsVerdict::Accepted;
}

OptionsVerdict ReadOptionWord(const std::string& word, FileSpecs& fileSpecs) {
  if (word.empty()) return OptionsVerdict::Accepted;  // names nothing
  if (word[0] != '/' && word[0] != '-') {
    // Kept as typed: an exact name selects itself (messages show it in
    // upper case).
    fileSpecs.push_back(word);
    return OptionsVerdict::Accepted;
  }
  if (word.size() > 2 && word[0] == '-' && word[1] == '-') return ReadLongWord(word);
  std::string text = word;
  for (char& c : text) c = static_cast<char>(FoldUpper(c));
  const OptionsVerdict verdict = ReadSwitches(text, word);
  if (verdict == OptionsVerdict::Usage) Options.usageReason = "cannot read the switches " + word;
  return verdict;
}

OptionsVerdict FinishOptions(const FileSpecs& fileSpecs) {
  if (Settings.CapKeywords || Settings.ExpandKeywords || Settings.CompressKeywords) {
    std::string shownName;
    Settings.words = LoadKeywordFile(KeywordProgramPath(), Settings, shownName);
    if (Settings.words && Settings.words->tooMany()) {
      std::fprintf(MessageStream, "\nKey word file %s holds more than %u words; the rest are ignored.",
                   shownName.c_str(), static_cast<unsigned>(KeywordTables::kMaxWords));
    }
    if (!Settings.words) {
      std::fprintf(MessageStream, "Cannot open key word input file %s.\n", shownName.c_str());
      Settings.CapKeywords = 0;
      Settings.ExpandKeywords = 0;
      Settings.CompressKeywords = 0;
      // A check or a text for an editor would not be what was asked for.
      if (StandardOutputReserved()) return OptionsVerdict::Refused;
    }
  }
  if (Options.mode == RunMode::Stdin) {
    if (!fileSpecs.empty()) {
      Options.usageReason = "--stdin takes no file specification: " + fileSpecs.front();
      return OptionsVerdict::Usage;
    }
  } else if (Options.stdinNameGiven) {
    Options.usageReason = "--stdin-name needs --stdin";
    return OptionsVerdict::Usage;
  } else if (fileSpecs.empty()) {
    Options.usageReason = "no file specification";
    return OptionsVerdict::Usage;
  }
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

OptionsVerdict ParseOptionWords(int argCount, char** args, FileSpecs& fileSpecs) {
  SetDefaultOptions();
  fileSpecs.clear();
  SetProgramPath(argCount > 0 && args ? args[0] : nullptr);
  std::vector<std::string> words;
  size_t commandLineWords = 0;
  OptionsVerdict verdict = GatherOptionWords(argCount, args, words, &commandLineWords);
  MessageFileWaits = false;
  // Known before any word is read, so that every message of the run, the
  // usage screen too, keeps off standard output.
  SetStandardOutputReserved(ReservesStandardOutput(words, commandLineWords));
  // A file specification in the environment variable replaces those of the
  // command line.
  FileSpecs environmentSpecs;
  bool filesOnly = false;  // after "--" on the command line
  for (size_t k = 1; verdict == OptionsVerdict::Accepted && k < words.size(); ++k) {
    const bool commandLine = k < commandLineWords;
    FileSpecs& specs = commandLine ? fileSpecs : environmentSpecs;
    if (commandLine && filesOnly) {
      specs.push_back(words[k]);
    } else if (words[k] == "--") {
      filesOnly = commandLine;  // in the environment variable it does nothing
    } else {
      verdict = ReadOptionWord(words[k], specs);
    }
  }
  if (!environmentSpecs.empty()) fileSpecs = std::move(environmentSpecs);
  SetQuietMessages(Options.quiet);
  if (MessageFileWaits && verdict == OptionsVerdict::Accepted) {
    FolderListings listings;  // nothing is written while they are looked at
    for (const std::string& spec : fileSpecs) {
      if (!RunWouldRead(spec, WaitingMessageFile, listings)) continue;
      MessageFileWaits = false;
      std::fprintf(MessageStream,
                   "\nThe message file %s is one of the files to process; it is left as it is.\n",
                   WaitingMessageFile.c_str());
      return OptionsVerdict::Refused;
    }
  }
  if (!OpenWaitingMessageFile()) return OptionsVerdict::Refused;
  if (verdict != OptionsVerdict::Accepted) return verdict;
  return FinishOptions(fileSpecs);
}

void ParseOptions(int argCount, char** args, FileSpecs& fileSpecs) {
  switch (ParseOptionWords(argCount, args, fileSpecs)) {
    case OptionsVerdict::Accepted:
      return;
    case OptionsVerdict::Help:
      WriteHelpScreen(stdout, ProgramName);
      ExitRun(ExitStatus::Success);
    case OptionsVerdict::Version:
      std::printf("xbfmt %s\n", XBFMT_VERSION);
      ExitRun(ExitStatus::Success);
    case OptionsVerdict::Usage:
      if (!Options.longWordsUsed && !StandardOutputReserved()) ShowUsage(ProgramName);
      // A line of the new kind: the screen of --help, then what was wrong.
      WriteHelpScreen(MessageStream, ProgramName);
      if (!Options.usageReason.empty())
        std::fprintf(MessageStream, "\n%s: %s\n", ProgramName.c_str(),
                     Options.usageReason.c_str());
      break;
    case OptionsVerdict::Refused:
      break;
  }
  ExitRun(ExitStatus::Failure);
}

namespace {

// The usage screen, each text written with the program name for its %s. The
// first page ends in its key-wait prompt, and the second begins with a
// carriage return that writes over it.
const char* const kUsageFirstPage[] = {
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
const char* const kUsageSecondPage[] = {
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
// The words of --help after the usage screen.
const char kLongWordsHelp[] =
    "\nSeveral file specifications may be given; each is handled in turn.\n"
    "\n--stdin             Read the source from standard input and write the result"
    "\n                    to standard output; no file is written."
    "\n--stdin-name=PATH   The name of that source in messages."
    "\n--check             Write nothing; list the files that would change."
    "\n--diff              Write nothing; show the changes as a unified diff."
    "\n--dialect=classic|vfp|harbour  The xBase dialect of the source."
    "\n--quiet             Only warnings and errors."
    "\n--verbose           More messages where a mode is quiet by default."
    "\n--                  Every later word is a file specification."
    "\n--help              This screen.  --version  The version."
    "\n\nExit status: 0 success; 1 failure (with --check or --diff: a file would"
    "\nchange); 2 with --check, --diff or --stdin: a failure; 3 out of memory.\n";

}  // namespace

void WriteHelpScreen(FILE* stream, const std::string& programName) {
  const char* name = programName.c_str();
  for (const char* text : kUsageFirstPage) {
    if (text != kUsageFirstPage[std::size(kUsageFirstPage) - 1]) std::fprintf(stream, text, name);
  }
  std::fputc('\n', stream);  // in place of the prompt the second page writes over
  for (const char* text : kUsageSecondPage) {
    std::fprintf(stream, text == kUsageSecondPage[0] ? text + 1 : text, name);
  }
  std::fputs(kLongWordsHelp, stream);
}

void ShowUsage(const std::string& programName) {
  const char* name = programName.c_str();
  for (const char* text : kUsageFirstPage) std::fprintf(MessageStream, text, name);
  WaitIfInteractive();
  for (const char* text : kUsageSecondPage) std::fprintf(MessageStream, text, name);
  if (MessageStreamIsConsole()) {
    std::fputs("\n\t\tPress Any Key To Close Window...", MessageStream);
    WaitIfInteractive();
  }
  ExitRun(ExitStatus::Failure);
}
