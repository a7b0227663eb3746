#pragma once
// The frame of the first-run sheet and the small pieces it is built from:
// a scrolling content area over a footer that always stays in view, the
// welcome header, the inline cloud-consent question and the row that leads
// to the full connection settings. They keep no state beyond the two
// measured heights and hand every action back through a callback.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "App/AIConnection/CloudConsent.hpp"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace korvex {

class FirstRunSheetLayout : public QWidget {
 public:
  static constexpr int width = 560;
  static constexpr int tallest = 620;

  struct Fit {
    int scrollHeight = 0;
    bool scrolls = false;  // the content is taller than the room: a divider marks the edge
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  // Heights in points as measured; 620 and 120 before the first measurement.
  static Fit fit(double contentHeight, double footerHeight);

  // Takes ownership of both widgets.
  FirstRunSheetLayout(QWidget* content, QWidget* footer, QWidget* parent = nullptr);

  QScrollArea* scrollArea() const { return scroll_; }
  bool showsDivider() const;
  Fit currentFit() const { return fit_; }
  // Measures both parts again and sizes the scroll area.
  void relayout();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* paddedContent_ = nullptr;
  QWidget* paddedFooter_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QFrame* divider_ = nullptr;
  Fit fit_;
  bool relayoutQueued_ = false;
};

class FirstRunHeader : public QWidget {
 public:
  explicit FirstRunHeader(std::function<void()> onLearnTheBasics, QWidget* parent = nullptr);
};

class FirstRunConsentBlock : public QWidget {
 public:
  using Action = CloudConsentAlertPlan::Action;
  FirstRunConsentBlock(const std::string& message, const std::optional<std::string>& primaryTitle, bool claimsReturn,
                       std::function<void(Action)> onAnswer, QWidget* parent = nullptr);

  bool claimsReturn() const { return claimsReturn_; }
  QPushButton* primaryButton() const { return primary_; }
  QPushButton* notNowButton() const { return notNow_; }
  // The sheet routes Return (when the block claims it) and Escape here.
  void answerReturn();
  void answerEscape();

 private:
  QPushButton* notNow_ = nullptr;
  QPushButton* primary_ = nullptr;
  bool claimsReturn_ = false;
  std::function<void(Action)> onAnswer_;
};

class FirstRunMoreRow : public QWidget {
 public:
  FirstRunMoreRow(const std::string& caption, std::function<void()> onMore, QWidget* parent = nullptr);
};

namespace FirstRunStyle {
// A label in the caption font and the secondary colour that wraps.
QLabel* caption(const QString& text, QWidget* parent);
// A borderless button drawn as a link.
QPushButton* linkButton(const QString& text, QWidget* parent);
// A small button; `prominent` draws it as the default-looking one.
QPushButton* smallButton(const QString& text, QWidget* parent, bool prominent = false);
void setProminent(QPushButton* button, bool prominent);
}  // namespace FirstRunStyle

}  // namespace korvex
