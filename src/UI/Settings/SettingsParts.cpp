/*
 * Makes the small widgets the settings pages share, and moves the controls of a page added late
 * into their place in the window's Tab order.
 */
#include "UI/Settings/SettingsParts.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <vector>

#include "UI/Style/ViewStyle.hpp"

namespace korvex::SettingsParts {

QVBoxLayout* settingsSection(QVBoxLayout* column, QWidget* parent, const QString& title) {
  auto* heading = new QLabel(title, parent);
  heading->setFont(ViewStyle::headlineFont());
  column->addWidget(heading);
  auto* content = new QVBoxLayout;
  content->setSpacing(8);
  column->addLayout(content);
  return content;
}

QCheckBox* toggle(const QString& title, const QString& help, QWidget* parent) {
  auto* box = new QCheckBox(title, parent);
  box->setToolTip(help);
  box->setAccessibleName(title);
  return box;
}

void placeInFocusChainAfter(QWidget* page, QWidget* before) {
  std::vector<QWidget*> chain;
  // The focus chain is a ring, so the walk ends when it is back at the page. The controls are
  // gathered before the loop below, because setTabOrder relinks the very ring being walked.
  for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
    if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(w);
  for (QWidget* w : chain) {
    QWidget::setTabOrder(before, w);
    before = w;
  }
}

}  // namespace korvex::SettingsParts
