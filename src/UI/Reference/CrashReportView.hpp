#pragma once
// The sheet that offers the last run's crash report: it shows the report,
// says it stays on this computer, and lets the user copy it, report it on
// the public tracker (copy, then open the prefilled form), show the file,
// or turn the launch check off. It sends nothing itself.

#include <QDialog>

#include <functional>
#include <string>

#include "App/System/CrashReportWatcher.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvex {

class AppDefaults;
class Clipboard;
class LinkOpening;

class CrashReportView : public QDialog {
 public:
  struct Services {
    AppDefaults* defaults = nullptr;
    LinkOpening* opener = nullptr;
    Clipboard* clipboard = nullptr;
  };

  static constexpr const char* unreadableText = "(couldn\u2019t read the report \u2014 use Reveal in file manager)";

  CrashReportView(CrashReportOffer offer, std::function<void()> onClose, std::function<std::string()> reportURL,
                  Services services, QWidget* parent = nullptr);

  // `summary` and `timestamp`, those present, joined by " — ".
  static std::string summaryLine(const CrashReportOffer& offer);
  // The report as the editor shows it: lines longer than this are broken.
  static constexpr qsizetype displayedLineLength = 2000;
  static QString displayedText(const std::string& contents);

  QLabel* summaryLabel() const { return summary_; }
  QPlainTextEdit* report() const { return report_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* dontCheckButton() const { return dontCheck_; }
  QPushButton* revealButton() const { return reveal_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* reportButton() const { return report_button_; }

 private:
  void copyReport();

  CrashReportOffer offer_;
  std::function<void()> onClose_;
  std::function<std::string()> reportURL_;
  Services services_;
  QLabel* summary_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* dontCheck_ = nullptr;
  QPushButton* reveal_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* report_button_ = nullptr;
};

}  // namespace korvex
