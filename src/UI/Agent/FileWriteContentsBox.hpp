#pragma once
// The whole text an agent proposes to write, in a box that scrolls only
// vertically: lines wrap at the box's width, runs of tabs show as tinted
// blocks (the first 256 runs), and the box's height follows the fitted
// rule — as tall as a short text, else 8 to 16 whole lines with a sliver of
// the next. It publishes how far its contents reach, which the approval
// card reads for its overflow cue.

#include <QWidget>

#include <functional>
#include <optional>

#include "Command/Agent/AutopilotPanelModel.hpp"
#include "UI/Style/FittedScrollHeight.hpp"

class QTextDocument;
class QTextEdit;

namespace korvex {

struct ContentsScrollMetrics {
  double contentHeight = 0;  // the whole contents, padding included
  double contentBottom = 0;  // their bottom edge in the box's own coordinates
  friend bool operator==(const ContentsScrollMetrics&, const ContentsScrollMetrics&) = default;
};

// What the box shows for a write's details.
namespace FileWriteContentsText {
// The empty-file note, or the segments with their tab runs tinted; text
// without tabs goes in as one plain string.
void fill(QTextDocument& document, const AutopilotPanelModel::FileWriteDetails& details, const QPalette& palette);
}  // namespace FileWriteContentsText

class FileWriteContentsBox : public QWidget {
 public:
  static constexpr double inset = 6;
  static constexpr double cutSlack = 1.5;
  static FittedScrollHeight fit();

  explicit FileWriteContentsBox(QWidget* parent = nullptr);
  // Rebuilds the text only when the details differ from those shown.
  void sync(const AutopilotPanelModel::FileWriteDetails& details);

  std::function<void(ContentsScrollMetrics, double viewportHeight)> onMeasured;
  ContentsScrollMetrics metrics() const;
  double viewportHeight() const;
  double lineHeight() const;
  QTextEdit* textView() const { return text_; }
  QString shownText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refit();
  void publish();

  QTextEdit* text_;
  std::optional<AutopilotPanelModel::FileWriteDetails> shown_;
};

}  // namespace korvex
