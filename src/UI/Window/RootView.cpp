#include "UI/Window/RootView.hpp"

#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

#include "UI/Style/ViewStyle.hpp"

#include <set>

#include "UI/Window/PaneTreeView.hpp"

namespace korvex {

// Lays every tab's tree over the whole area; the trees are its children.
class RootView::PaneArea : public QWidget {
 public:
  explicit PaneArea(RootView* root) : QWidget(root), root_(root) {}
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    root_->layOutTrees();
  }

 private:
  RootView* root_;
};

RootView::RootView(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  setMinimumSize(minimumWidth, minimumHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tabBar_ = new TabBarView(this);
  tabBar_->onSelect = [this](const Uuid& id) {
    if (hooks_.selectTab) hooks_.selectTab(id);
  };
  tabBar_->onClose = [this](const Uuid& id) {
    if (hooks_.closeTab) hooks_.closeTab(id);
  };
  tabBar_->onNewTab = [this] {
    if (hooks_.newTab) hooks_.newTab();
  };
  layout->addWidget(tabBar_);
  layout->addWidget(ViewStyle::separatorLine(this));
  workArea_ = new QWidget(this);
  workLayout_ = new QVBoxLayout(workArea_);
  workLayout_->setContentsMargins(0, 0, 0, 0);
  workLayout_->setSpacing(0);
  paneArea_ = new PaneArea(this);
  paneArea_->setParent(workArea_);
  workLayout_->addWidget(paneArea_, 1);
  chromeSeparator_ = ViewStyle::separatorLine(workArea_);
  workLayout_->addWidget(chromeSeparator_);
  layout->addWidget(workArea_, 1);
  filler_ = new QWidget(this);
  layout->addWidget(filler_, 1);
  filler_->hide();
}

RootView::~RootView() {
  // Pane views hand their terminals back before the trees go.
  for (auto& [id, pane] : panes_) delete pane;
  panes_.clear();
}

QWidget* RootView::paneArea() const { return paneArea_; }

PaneTreeView* RootView::tree(const Uuid& tabID) const {
  const auto it = trees_.find(tabID);
  return it == trees_.end() ? nullptr : it->second;
}

PaneLeafView* RootView::pane(const Uuid& sessionID) const {
  const auto it = panes_.find(sessionID);
  return it == panes_.end() ? nullptr : it->second;
}

void RootView::sync(const RootPresentation& presentation) {
  presentation_ = presentation;
  tabBar_->sync(presentation.tabs);
  const bool working = presentation.layout && presentation.layout->activeTabID && presentation.focusedSessionID;
  workArea_->setVisible(working);
  filler_->setVisible(!working);

  // Pane views, one per session still shown; the rest are let go.
  for (auto it = panes_.begin(); it != panes_.end();) {
    if (!presentation.panes.count(it->first)) {
      delete it->second;
      it = panes_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [id, leaf] : presentation.panes) {
    PaneLeafView*& view = panes_[id];
    if (!view) {
      QWidget* terminal = hooks_.terminalFor ? hooks_.terminalFor(id) : nullptr;
      QWidget* findBar = hooks_.findBarFor ? hooks_.findBarFor(id) : nullptr;
      view = new PaneLeafView(terminal, findBar, paneArea_);
    }
    view->sync(leaf);
  }

  // Trees, one per tab.
  std::set<Uuid> tabs;
  if (presentation.layout)
    for (const auto& tab : presentation.layout->tabs) tabs.insert(tab.id);
  for (auto it = trees_.begin(); it != trees_.end();) {
    if (!tabs.count(it->first)) {
      // Its pane views are either gone or placed by another tree below.
      for (auto& [id, pane] : panes_)
        if (pane->parentWidget() == it->second) pane->setParent(paneArea_);
      delete it->second;
      framesByTab_.erase(it->first);
      it = trees_.erase(it);
    } else {
      ++it;
    }
  }
  if (presentation.layout) {
    for (const auto& tab : presentation.layout->tabs) {
      PaneTreeView*& tree = trees_[tab.id];
      if (!tree) {
        tree = new PaneTreeView(paneArea_);
        tree->leafView = [this](const Uuid& s) -> QWidget* { return pane(s); };
        tree->onSetRatio = [this](const PanePath& path, double ratio) {
          if (hooks_.setDividerRatio) hooks_.setDividerRatio(path, ratio);
        };
        const Uuid tabID = tab.id;
        tree->onFrames = [this, tabID](const std::map<Uuid, Rect>& frames) {
          framesByTab_[tabID] = frames;
          reportFrames();
        };
      }
      tree->setGeometry(paneArea_->rect());
      tree->sync(tab.root);
      // Only the active tab shows and takes the pointer.
      tree->setVisible(presentation.layout->activeTabID == tab.id);
    }
  }
  reportFrames();

  // The chrome belongs to the focused session: a new one when that changes.
  if (chromeSession_ != presentation.focusedSessionID || !working) {
    if (chrome_) {
      // Later: this sync may run inside one of the old chrome's own handlers
      // (a key in its field that closed the pane, say).
      workLayout_->removeWidget(chrome_);
      chrome_->hide();
      chrome_->deleteLater();
    }
    chrome_ = nullptr;
    chromeSession_.reset();
    if (working && hooks_.chromeFor) {
      chrome_ = hooks_.chromeFor(*presentation.focusedSessionID);
      if (chrome_) {
        chrome_->setParent(workArea_);
        workLayout_->addWidget(chrome_);
        chrome_->show();
      }
      chromeSession_ = presentation.focusedSessionID;
    }
  }
  chromeSeparator_->setVisible(chrome_ != nullptr);
}

void RootView::layOutTrees() {
  for (auto& [id, tree] : trees_) {
    tree->setGeometry(paneArea_->rect());
    tree->layOut();  // a hidden tree gets no resize event until shown
  }
}

void RootView::reportFrames() {
  std::map<Uuid, Rect> all;
  if (presentation_.layout)
    for (const auto& tab : presentation_.layout->tabs) {
      const auto it = framesByTab_.find(tab.id);
      if (it != framesByTab_.end()) all.insert(it->second.begin(), it->second.end());
    }
  if (all == frames_) return;
  frames_ = std::move(all);
  if (hooks_.paneFrames) hooks_.paneFrames(frames_);
}

// The window passes its activation on to its children; its ActivationChange
// stays with the window itself.
bool RootView::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) && hooks_.windowIsKey)
    hooks_.windowIsKey(isActiveWindow());
  return handled;
}

void RootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (hooks_.windowIsKey) hooks_.windowIsKey(isActiveWindow());
  if (hooks_.shown) hooks_.shown();
}

void RootView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (hooks_.windowIsKey) hooks_.windowIsKey(false);
}

}  // namespace korvex
