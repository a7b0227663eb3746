#pragma once
// The running fix conversation above the input line: a header that counts
// the assistant's answers against the thread's limit, a button that ends the
// conversation, and a scrolling list of every turn that follows the newest
// one to the bottom. A view of the coordinator's open thread: it holds
// nothing of its own and hands the two actions back as callbacks.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AI/AssistThread.hpp"

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvex {

class ThreadStackView : public QWidget {
 public:
  static constexpr int listMaximumHeight = 220;
  static constexpr const char* endTooltip = "End this fix conversation (Esc on an empty line does too)";

  explicit ThreadStackView(QWidget* parent = nullptr);

  // "fix: <command, at most 40 characters and …> · turn N of M".
  static std::string header(const std::optional<std::string>& focalCommand, int assistantTurns, int cap);
  // The first escalation's connection name on every assistant turn after it.
  static std::optional<std::string> turnBadge(std::ptrdiff_t turnIndex, const std::vector<AssistThread::Turn>& turns);

  std::function<void()> onEnd;
  std::function<void(const FixShare&)> onSaveFix;

  void sync(const AssistThread& thread);

  QLabel* headerLabel() const { return header_; }
  QToolButton* endButton() const { return end_; }
  QScrollArea* list() const { return scroll_; }
  // Each turn's texts in reading order, joined by " | " (tests).
  std::vector<std::string> turnTexts() const;

 private:
  QWidget* turnView(const AssistThread::Turn& turn, const std::optional<std::string>& badge);

  QLabel* header_ = nullptr;
  QToolButton* end_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* turns_ = nullptr;
  std::optional<AssistThread> shown_;
  bool followBottom_ = false;
};

}  // namespace korvex
