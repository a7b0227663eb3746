#pragma once
// The one-line bar atop the focused session's chrome: where the shell is,
// dry-run, attention pills, the session's recent notices, the AI chip, and
// whether a command holds the terminal, with a stop button. It renders one
// presentation value; the pills of other views (engine set-up, AI chip) are
// widgets handed in and placed. Its only state is the open notice popover.

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace korvex {

struct StatusStripPresentation {
  struct Notice {
    enum class Kind { info, warning, error } kind = Kind::info;
    std::string text;
    std::chrono::system_clock::time_point date;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  std::string directoryLabel = "\u2014";
  std::optional<std::string> gitBranch;
  bool dryRun = false;
  bool updateReady = false;
  bool running = false;         // a program holds the terminal
  bool exited = false;          // the pane's shell has ended
  std::vector<Notice> notices;  // newest first
  friend bool operator==(const StatusStripPresentation&, const StatusStripPresentation&) = default;

  // "—" for none or empty; the home folder and paths inside it as "~…".
  static std::string directoryText(const std::optional<std::string>& directory, const std::string& home);
  static std::string noticeCount(std::size_t n);
  static int noticeListHeight(std::size_t n);
};

class StatusStrip : public QWidget {
 public:
  struct Segments {
    QWidget* bootstrapPill = nullptr;
    QWidget* engineSetupNudge = nullptr;
    QWidget* serverUpdateNudge = nullptr;
    QWidget* aiChip = nullptr;
  };
  explicit StatusStrip(Segments segments, QWidget* parent = nullptr);

  std::function<void()> onDryRun;
  // Whether the dry-run pill's settings window can open; unset: it can.
  std::function<bool()> canOpenSettings;
  std::function<void()> onInstallUpdate;
  std::function<void()> onStop;

  void sync(const StatusStripPresentation& presentation);
  void setNoticeHistoryShown(bool shown);
  bool noticeHistoryShown() const;

  QLabel* directory() const { return directory_; }
  QToolButton* dryRunPill() const { return dryRun_; }
  QToolButton* updatePill() const { return update_; }
  QToolButton* noticeButton() const { return notices_; }
  QToolButton* stopButton() const { return stop_; }
  QLabel* activityWord() const { return activity_; }
  QFrame* noticePopover() const { return popover_; }

  // A pill of the strip's shared look: symbol and caption on a tinted capsule.
  static QToolButton* makePill(QWidget* parent, const QColor& colour, const char* symbol, const QString& text,
                               const QString& tooltip);
  static void stylePill(QToolButton* pill, const QColor& colour, const char* symbol, const QString& text,
                        const QString& tooltip);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fillPopover();
  void elideDirectory();

  StatusStripPresentation presentation_;
  QLabel* directory_ = nullptr;
  QLabel* branchGlyph_ = nullptr;
  QLabel* branch_ = nullptr;
  QToolButton* dryRun_ = nullptr;
  QToolButton* update_ = nullptr;
  QToolButton* notices_ = nullptr;
  QWidget* dot_ = nullptr;
  QLabel* activity_ = nullptr;
  QToolButton* stop_ = nullptr;
  QFrame* popover_ = nullptr;
};

}  // namespace korvex
