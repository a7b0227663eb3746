#pragma once
// Widgets in tests need one QApplication for the whole program.

#include <QApplication>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Terminal/TerminalViewDelegate.hpp"

namespace korvex::testing {

inline QApplication& widgetApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "AppTests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A key press for a view, and the bytes it should send.
struct KeyCase {
  int key;
  Qt::KeyboardModifiers mods;
  QString text;
  std::string sent;
};

// A delegate that records what the view sends and the links it asks to
// open, and forwards nothing else.
struct RecordingDelegate : TerminalViewDelegate {
  std::string sent;
  std::vector<std::string> links;
  void sizeChanged(TerminalView&, int, int) override {}
  void setTerminalTitle(TerminalView&, const std::string&) override {}
  void hostCurrentDirectoryUpdate(TerminalView&, const std::optional<std::string>&) override {}
  void send(TerminalView&, std::string_view bytes) override { sent.append(bytes); }
  void scrolled(TerminalView&, double) override {}
  void requestOpenLink(TerminalView&, const std::string& link, const std::map<std::string, std::string>&) override {
    links.push_back(link);
  }
  void bell(TerminalView&) override {}
  void clipboardCopy(TerminalView&, std::string_view) override {}
  void inlineContent(TerminalView&, std::string_view) override {}
  void rangeChanged(TerminalView&, int, int) override {}
};

}  // namespace korvex::testing
