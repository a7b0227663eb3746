#pragma once
// A window that is always the key one, its terminal focused unless told
// otherwise, for sessions in tests.

#include <string>

#include "Terminal/ShellSessionView.hpp"

namespace korvex::testing {

struct KeyWindow : ShellSessionHost {
  bool hasWindow() const override { return true; }
  bool windowIsKey() const override { return true; }
  bool terminalHasFocus() const override { return terminalFocused; }
  void focusTerminal() override { ++focusRequests; }
  void resignTerminalFocus() override {}
  void setWindowTitle(const std::string& t) override { title = t; }
  bool terminalFocused = true;
  int focusRequests = 0;
  std::string title;
};

}  // namespace korvex::testing
