/*
 * Moves text between the program's UTF-8 strings and Qt's clipboard, doing nothing or returning
 * nothing when Qt has no clipboard to give.
 */
#include "App/System/QtClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include "Platform/Text.hpp"

namespace korvex {

QtClipboard& QtClipboard::shared() {
  static QtClipboard clipboard;
  return clipboard;
}

void QtClipboard::setText(std::string_view text) {
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return;
  board->clear();
  // Invalid UTF-8 is repaired before the conversion to QString.
  board->setText(QString::fromStdString(text::repairUtf8(text)));
}

std::optional<std::string> QtClipboard::text() const {
  const QClipboard* board = QGuiApplication::clipboard();
  if (!board) return std::nullopt;
  const QString text = board->text();
  // Empty text and content without text, such as an image, both count as nothing to paste.
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

}  // namespace korvex
