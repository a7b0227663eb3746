#pragma once
// A window whose terminal always has the key focus, for sessions in tests.

#include <string>

#include "Terminal/ShellSessionView.hpp"

namespace korvex::testing {

struct KeyWindow : ShellSessionHost {
  bool hasWindow() const override { return true; }
  bool windowIsKey() const override { return true; }
  bool terminalHasFocus() const override { return true; }
  void focusTerminal() override { ++focusRequests; }
  void resignTerminalFocus() override {}
  void setWindowTitle(const std::string& t) override { title = t; }
  int focusRequests = 0;
  std::string title;
};

}  // namespace korvex::testing
