#pragma once
// The row above the input line that says what session context went with the
// last assistant request: stayed on this computer, went to a cloud model
// redacted, or was not sent because the AI is off. A click opens a popover
// with the block itself and a Copy button. It shows the model's preview and
// changes nothing in the model; Copy is its only effect.

#include <QWidget>

#include <optional>
#include <string>

#include "AI/ContextPreview.hpp"
#include "UI/InputBar/ContextBlockDisplay.hpp"

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace korvex {

class Clipboard;

struct ContextChipPresentation {
  enum class Tone { primary, secondary, warning, good };
  Tone eyeTone = Tone::secondary;
  std::string leadIn;
  std::optional<std::string> summary;  // none when empty
  bool redactedToCloud = false;        // "· redacted → cloud"
  std::optional<std::string> via;
  std::string chipHelp;

  std::string bannerSymbol;
  Tone bannerTone = Tone::good;
  std::string bannerTitle;
  std::string copyHelp;
  std::string detail;
  ContextBlockDisplay display;
  std::string block;  // what Copy writes: every line

  static ContextChipPresentation make(const ContextPreview& preview);
  friend bool operator==(const ContextChipPresentation&, const ContextChipPresentation&) = default;
};

class ContextChip : public QWidget {
 public:
  explicit ContextChip(Clipboard& clipboard, QWidget* parent = nullptr);

  // Hidden without a preview.
  void sync(const std::optional<ContextPreview>& preview);
  // Opening only ever opens: the chip's click never closes the popover.
  void setPopoverShown(bool shown);
  bool popoverShown() const;

  QLabel* eye() const { return eye_; }
  QToolButton* chip() const { return chip_; }
  QLabel* leadIn() const { return leadIn_; }
  QLabel* summary() const { return summary_; }
  QLabel* cloud() const { return cloud_; }
  QLabel* via() const { return via_; }
  QFrame* popover() const { return popover_; }
  QLabel* bannerSymbol() const { return bannerSymbol_; }
  QLabel* bannerTitle() const { return bannerTitle_; }
  QPushButton* copyButton() const { return copy_; }
  QLabel* detail() const { return detail_; }
  QLabel* blockText() const { return blockText_; }
  QLabel* overflowNote() const { return overflow_; }

  static constexpr int popoverWidth = 440;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void tintAll();
  QColor colour(ContextChipPresentation::Tone tone) const;

  Clipboard& clipboard_;
  ContextChipPresentation presentation_;
  QLabel* eye_ = nullptr;
  QToolButton* chip_ = nullptr;
  QLabel* leadIn_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* cloud_ = nullptr;
  QLabel* via_ = nullptr;
  QFrame* popover_ = nullptr;
  QLabel* bannerSymbol_ = nullptr;
  QLabel* bannerTitle_ = nullptr;
  QPushButton* copy_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* blockText_ = nullptr;
  QLabel* overflow_ = nullptr;
};

}  // namespace korvex
