#pragma once
// Widgets in tests need one QApplication for the whole program.

#include <QApplication>

namespace korvex::testing {

inline QApplication& widgetApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "AppTests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace korvex::testing
