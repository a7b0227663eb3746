#pragma once
// The strip of tabs across the top of the main window. It renders one
// presentation value (rows in layout order) and hands every click back
// through callbacks; hover is its only state, kept per tab id so it follows
// the tab when others open or close. With more tabs than fit, the rows
// scroll (wheel, or keeping the active one in view) and an overflow menu
// lists every tab, so none is ever out of reach.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/Workspaces/WorkspaceLayout.hpp"
#include "Platform/Uuid.hpp"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace korvex {

struct TabBarPresentation {
  struct Row {
    Uuid id;
    int number = 0;
    std::string title;
    bool isActive = false;
    bool canClose = false;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  friend bool operator==(const TabBarPresentation&, const TabBarPresentation&) = default;

  // `directoryFor` answers nothing when the tab's focused session is gone
  // (the tab then gets no row, its number kept by the others), else the
  // directory the shell reported, which may be none.
  using DirectoryLookup = std::function<std::optional<std::optional<std::string>>(const Uuid& sessionID)>;
  // Titles are the session's directory titles.
  static TabBarPresentation make(const WorkspaceLayout& layout, const DirectoryLookup& directoryFor);
};

class TabRowWidget;

class TabBarView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int height = 28;
  explicit TabBarView(QWidget* parent = nullptr);

  std::function<void(const Uuid&)> onSelect;
  std::function<void(const Uuid&)> onClose;
  std::function<void()> onNewTab;

  void sync(const TabBarPresentation& presentation);
  const TabBarPresentation& presentation() const { return presentation_; }

  // For tests and the overflow menu: the widgets as laid out.
  TabRowWidget* rowWidget(const Uuid& id) const;
  QToolButton* newTabButton() const { return newTab_; }
  QToolButton* overflowButton() const { return overflow_; }
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateOverflow();
  void revealActive();
  void showOverflowMenu();

  TabBarPresentation presentation_;
  QScrollArea* scroll_ = nullptr;
  QWidget* strip_ = nullptr;
  QHBoxLayout* stripLayout_ = nullptr;
  QToolButton* newTab_ = nullptr;
  QToolButton* overflow_ = nullptr;
  std::map<Uuid, TabRowWidget*> rows_;
  std::vector<QWidget*> separators_;
};

class TabRowWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int minWidth = 120, idealWidth = 160, maxWidth = 220;
  explicit TabRowWidget(QWidget* parent);
  void sync(const TabBarPresentation::Row& row);
  bool hovering() const { return hovering_; }
  QToolButton* closeButton() const { return close_; }
  QSize sizeHint() const override { return {idealWidth, TabBarView::height}; }

  std::function<void()> onSelect;
  std::function<void()> onClose;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  TabBarPresentation::Row row_;
  bool hovering_ = false;
  QLabel* number_ = nullptr;
  QLabel* title_ = nullptr;
  QToolButton* close_ = nullptr;
};

}  // namespace korvex
