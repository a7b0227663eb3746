/*
 * Puts Qt's desktop clipboard behind the Clipboard interface, through one shared object.
 */
#include "UI/Clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace korvex {

namespace {

class QtClipboard final : public Clipboard {
 public:
  void writeText(const std::string& text) override {
    QClipboard* board = QGuiApplication::clipboard();
    board->clear();
    board->setText(QString::fromStdString(text));
  }
  std::string readText() const override { return QGuiApplication::clipboard()->text().toStdString(); }
};

}  // namespace

Clipboard& Clipboard::system() {
  // Made on the first call and shared by later ones; it keeps no state of its own.
  static QtClipboard clipboard;
  return clipboard;
}

}  // namespace korvex
