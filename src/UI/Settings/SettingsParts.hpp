#pragma once
// The settings window's shared pieces: a titled section and a toggle whose
// help is its tooltip and whose title is its accessible name.

#include <QString>

class QCheckBox;
class QVBoxLayout;
class QWidget;

namespace korvex::SettingsParts {

// A headline above its content, both at the leading edge, 8 apart; the
// content's column is returned.
QVBoxLayout* settingsSection(QVBoxLayout* column, QWidget* parent, const QString& title);
QCheckBox* toggle(const QString& title, const QString& help, QWidget* parent);
// A page hung into a built window joins the end of its focus chain, after
// the footer: its controls move to follow `before`, in their own order.
void placeInFocusChainAfter(QWidget* page, QWidget* before);

}  // namespace korvex::SettingsParts
