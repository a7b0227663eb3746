#pragma once
// The events a terminal view raises for its owner. The view answers them
// itself by default (it is its own delegate); a gate put in the slot (the
// link gate) can take some and forward the rest to the view.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

class TerminalView;

class TerminalViewDelegate {
 public:
  virtual ~TerminalViewDelegate() = default;
  virtual void sizeChanged(TerminalView& source, int cols, int rows) = 0;
  virtual void setTerminalTitle(TerminalView& source, const std::string& title) = 0;
  virtual void hostCurrentDirectoryUpdate(TerminalView& source, const std::optional<std::string>& directory) = 0;
  virtual void send(TerminalView& source, std::string_view bytes) = 0;
  virtual void scrolled(TerminalView& source, double position) = 0;
  virtual void requestOpenLink(TerminalView& source, const std::string& link,
                               const std::map<std::string, std::string>& params) = 0;
  virtual void bell(TerminalView& source) = 0;
  virtual void clipboardCopy(TerminalView& source, std::string_view bytes) = 0;
  virtual void inlineContent(TerminalView& source, std::string_view bytes) = 0;
  virtual void rangeChanged(TerminalView& source, int startRow, int endRow) = 0;
};

// What the process behind the view reports: on the main thread.
class TerminalProcessDelegate {
 public:
  virtual ~TerminalProcessDelegate() = default;
  virtual void sizeChanged(TerminalView& source, int cols, int rows) = 0;
  virtual void setTerminalTitle(TerminalView& source, const std::string& title) = 0;
  virtual void hostCurrentDirectoryUpdate(TerminalView& source, const std::optional<std::string>& directory) = 0;
  virtual void processTerminated(TerminalView& source, std::optional<int> exitCode) = 0;
};

}  // namespace korvex
