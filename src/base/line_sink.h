// A receiver of whole lines, without their line ends: how the listings hand
// their lines to whoever writes them.
#ifndef XBFMT_BASE_LINE_SINK_H_
#define XBFMT_BASE_LINE_SINK_H_

#include <string_view>

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Line(std::string_view text) = 0;
};

#endif  // XBFMT_BASE_LINE_SINK_H_
