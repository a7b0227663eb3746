#pragma once
// One pane of a tab: the session's terminal inset on its own background, a
// frame telling the focused pane from the dimmed others, the host profile's
// tint frame and label while a remote host raises the gate, the find bar
// while a search is open, and a badge on an unfocused pane that needs the
// user. Overlays pass the pointer through to the terminal, which focuses
// the pane itself.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "App/Panes/ReplaceRisk.hpp"
#include "KorvexSafety/Profiles/HostSafetyProfile.hpp"

class QLabel;

namespace korvex {

struct PaneLeafPresentation {
  bool isFocused = false;
  std::optional<HostSafetyProfile> host;
  // The session's own badge, shown only while the pane is not focused.
  std::optional<PaneAttention::Badge> attention;
  bool searchActive = false;
  QColor terminalBackground{30, 30, 30};
  friend bool operator==(const PaneLeafPresentation&, const PaneLeafPresentation&) = default;

  // What the input model shows, reduced to the badge's questions.
  struct Attention {
    bool proposal = false;
    bool pendingConfirmation = false;
    bool agentRunPresent = false;
    bool agentAwaitingApproval = false;
    bool runbookPresent = false;
    bool hasSuggestion = false;
  };
  static std::optional<PaneAttention::Badge> attentionBadge(const Attention& a);
  std::optional<PaneAttention::Badge> shownBadge() const { return isFocused ? std::nullopt : attention; }
  static QColor tintColor(HostTint tint);
  static std::string hostLabelText(const HostSafetyProfile& profile);
  static std::string hostLabelTooltip(const HostSafetyProfile& profile);
  static std::string badgeTooltip(PaneAttention::Badge badge);
};

class PaneLeafView : public QWidget {
 public:
  static constexpr int insetTop = 5, insetLeading = 11, insetBottom = 5, insetTrailing = 8;
  // `terminal` and `findBar` stay their owner's; the find bar may be none.
  PaneLeafView(QWidget* terminal, QWidget* findBar, QWidget* parent = nullptr);
  ~PaneLeafView() override;

  void sync(const PaneLeafPresentation& presentation);
  const PaneLeafPresentation& presentation() const { return presentation_; }
  QLabel* hostLabel() const { return hostLabel_; }
  QLabel* badgeLabel() const { return badge_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Overlay;
  void layOut();

  PaneLeafPresentation presentation_;
  QPointer<QWidget> terminal_;
  QPointer<QWidget> findBar_;
  Overlay* overlay_ = nullptr;
  QLabel* hostLabel_ = nullptr;
  QLabel* badge_ = nullptr;
};

}  // namespace korvex
