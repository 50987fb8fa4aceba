// The fixed failure reports: a buffer that could not be obtained or a broken
// internal bound. The engine raises one as an exception; the command line
// writes its report and ends the run.
#ifndef XBFMT_BASE_FATAL_H_
#define XBFMT_BASE_FATAL_H_

#include <cstdint>
#include <exception>

enum class FatalSite : uint8_t {
  Input,           // buffer for reading a listed text file
  Header,          // first 1024 bytes of a CDX file
  ExNode,          // one 512-byte node of a CDX tag directory
  IntNode,         // one 1024-byte CDX tag header
  MdxHeader,       // first 512 bytes of an MDX file
  InLine,          // line buffer for the list file
  EnvVar,          // copy of the environment variable's text
  Line,            // line buffer of the file rewrite
  SaveBuffer,      // buffer of the comment alignment
  KeywordLine,     // line buffer for reading the keyword file
  ExpandWords,     // table of expansion words
  CapWords,        // table of capitalised keywords
  CapWordEntry,    // one capitalised keyword
  SpacingLine,     // output line of the operator spacing
  SpacingBound,    // bound of that output line
  SqueezeLine,     // output line of the space squeezing
  SqueezeBound,    // bound of that output line
  BufferStart,     // buffer of the keyword expansion and compression
};

// The name and number each report gives.
struct FatalReport {
  const char* name;
  int16_t site;
};

inline constexpr FatalReport kFatalReports[] = {
    {"Input", 60},
    {"Header", 360},
    {"ExNode", 397},
    {"IntNode", 438},
    {"header", 479},
    {"InLine", 402},
    {"EnvVar", 497},
    {"line", 719},
    {"SaveBuffer", 1180},
    {"s", 1433},
    {"ExpandWords", 1445},
    {"CapWords", 1447},
    {"CapWords[CapWordCount]", 1465},
    {"NewLine", 1712},
    {"(CopyDest-NewLine) < NewLineSize", 1809},
    {"NewLine", 1889},
    {"(CopyDest-NewLine) < NewLineSize", 1991},
    {"BufferStart", 2154},
};

inline const FatalReport& ReportOf(FatalSite site) {
  return kFatalReports[static_cast<size_t>(site)];
}

// Thrown by Fail; caught by the program's entry.
class FatalError : public std::exception {
 public:
  explicit FatalError(FatalSite site) : site_(site) {}
  FatalSite site() const { return site_; }
  const char* what() const noexcept override { return ReportOf(site_).name; }

 private:
  FatalSite site_;
};

[[noreturn]] inline void Fail(FatalSite site) { throw FatalError(site); }

#endif  // XBFMT_BASE_FATAL_H_
