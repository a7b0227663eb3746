#pragma once
// The security log window's content: every decision the gate took this
// run, newest first, with its tier, decision, exit code, authorship and
// pane; the signed export, the audit file and "Clear log" below. It reads
// the log on every change and empties it only through "Clear".

#include <QWidget>

#include <functional>
#include <string>

#include "KorvexSafety/Audit/SecurityLog.hpp"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace korvex {

class SecurityLogView : public QWidget {
 public:
  static constexpr const char* exportTooltip =
      "Export a signed record of what the AI proposed and what you approved \u2014 the hash chain + signature detect "
      "any edit, reorder, or post-export change.";

  // Without an action its button is not shown.
  SecurityLogView(SecurityLog& log, const std::function<void()>& onReveal, const std::function<void()>& onExportSigned,
                  QWidget* parent = nullptr);
  ~SecurityLogView() override;

  void sync();

  // The detail line's parts as shown, e.g. {"Destructive", "·", "Confirmed & ran", "· exit 1", "· AI", "· 1a2b"}.
  static std::vector<std::string> detailParts(const SecurityLog::Entry& entry);
  // The session mark: the id's first four characters, lower case.
  static std::string sessionMark(const Uuid& id);

  QListWidget* list() const { return list_; }
  QPushButton* revealButton() const { return reveal_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* clearButton() const { return clear_; }
  bool showsEmptyState() const;
  // Asks before clearing; the answer is "Cancel" unless the user picks "Clear".
  void confirmClear();
  // The confirmation now up (tests answer it).
  QWidget* clearConfirmation() const { return confirmation_; }

 private:
  QWidget* row(const SecurityLog::Entry& entry);

  SecurityLog& log_;
  QStackedWidget* body_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* reveal_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* clear_ = nullptr;
  QWidget* confirmation_ = nullptr;
};

}  // namespace korvex
