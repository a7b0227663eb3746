#pragma once
// The share-a-fix sheet: the focused pane's last fix pair as a card, copied
// as an image or as a short note, or started as a runbook. Every command
// shown or copied passes the secret redactor first; only the runbook keeps
// the command whole.

#include <QDialog>
#include <QFrame>

#include <functional>
#include <optional>
#include <string>

#include "AI/FixShare.hpp"

class QLabel;
class QPushButton;
class QTimer;

namespace korvex {

class Clipboard;

// The card of one fix; the same card is drawn into the copied image.
class FixCard : public QFrame {
 public:
  explicit FixCard(const FixShare& fix, QWidget* parent = nullptr);
};

class ShareFixView : public QDialog {
 public:
  static constexpr const char* webAddress = "korvex.holbrin.com";

  struct Services {
    Clipboard* clipboard = nullptr;
    // Puts an image on the clipboard as its only object.
    std::function<void(const QImage&)> copyImage;
    // Opens the runbook editor on a new runbook holding `command`; unset:
    // "Save as runbook" shows disabled.
    std::function<void(const std::string& name, const std::string& command)> saveAsRunbook;
  };

  ShareFixView(std::optional<FixShare> fix, Services services, QWidget* parent = nullptr);

  static std::string markdown(const FixShare& fix);
  // The runbook's name: the fixed command's first 40 characters.
  static std::string runbookName(const std::string& fixedCommand);
  // The card, padded 20 points on the window background, drawn at scale 2.
  static QImage render(const FixShare& fix);

  QPushButton* doneButton() const { return done_; }
  QPushButton* copyImageButton() const { return copyImage_; }
  QPushButton* copyTextButton() const { return copyText_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* copiedLabel() const { return copied_; }
  bool showsEmptyState() const { return !fix_.has_value(); }

 private:
  void flash(const QString& text);

  std::optional<FixShare> fix_;
  Services services_;
  QPushButton* done_ = nullptr;
  QPushButton* copyImage_ = nullptr;
  QPushButton* copyText_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* copied_ = nullptr;
};

}  // namespace korvex
