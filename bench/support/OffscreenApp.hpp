#pragma once
// The one QApplication of `korvex-bench`, on Qt's offscreen platform: every
// benchmark that shows a view asks for it here, so that whichever runs first
// makes it.

#include <QApplication>

#include <cstdlib>

namespace korvex::bench {

inline QApplication& offscreenApp() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  static int argc = 1;
  static char name[] = "korvex-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace korvex::bench
