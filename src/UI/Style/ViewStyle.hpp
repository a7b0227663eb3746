#pragma once
// The few looks the main window's views share, read from the desktop's
// palette so a light or a dark theme is followed without a colour of ours.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QToolButton;
class QWidget;

namespace korvex::ViewStyle {

// `smaller` points below the application font; `tabular` digits of equal width.
QFont captionFont(int smaller = 1, bool tabular = false);
QFont monospacedCaption();
// A sheet's title.
QFont headlineFont();
QColor secondaryText(const QPalette& palette);
QColor separator(const QPalette& palette);
QColor barBackground(const QPalette& palette);
// Orange for warnings and direct typing, dark enough to read on a light
// background and light enough on a dark one.
QColor warning(const QPalette& palette);
QColor failure(const QPalette& palette);
// Green for what worked and what stayed on this computer, readable on either background.
QColor success(const QPalette& palette);
bool isDark(const QPalette& palette);
// A borderless tool or push button drawn as a link in the palette's link colour.
QString linkButtonStyle(const QPalette& palette);
// Text colour of a widget through its palette alone.
void setTextColour(QWidget* widget, const QColor& colour);
// Text colour of a label, also where a parent's style sheet would override its palette.
void tint(QWidget* label, const QColor& colour);
// The natural size of a row of widgets laid on a button, which does not size
// itself by its child layout; explicitly hidden widgets take no room.
QSize rowSize(const QBoxLayout* row);
// A sheet's search line: the magnifying glass in the secondary colour, then
// a borderless field, 8 apart, added to `column` with `margins`.
QLineEdit* addSearchLine(QBoxLayout* column, QWidget* parent, const QMargins& margins, const QString& placeholder,
                         const QString& accessibleName);
// The standard one-line horizontal separator.
QFrame* separatorLine(QWidget* parent);
// A symbol name of the views' own vocabulary on a button: the desktop's icon of
// the mapped freedesktop name, or a text glyph when the theme has none.
void setSymbol(QAbstractButton* button, const char* symbol);
// A symbol that is only decoration: a label, not a control, in the
// accessibility tree and under the mouse.
void setSymbol(QLabel* label, const char* symbol, int size = 14);
// The symbol beside a title: the theme's icon, or its text glyph before it.
void setSymbolAndTitle(QAbstractButton* button, const char* symbol, const QString& title);
// The text glyph that stands for a symbol where no icon is drawn; nothing for a name the table lacks.
QString symbolGlyph(const char* symbol);
// Whether the table maps `symbol`; every glyph it holds, for the test that checks each one draws.
bool hasSymbol(const char* symbol);
// `text` with every pictograph it carries (a notice's no-entry sign, a title's spool) drawn as
// the table's glyph for it, which the UI fonts hold.
QString withTableSymbols(const QString& text);
// Whether a symbol character written in a text is one the table draws: one of its
// glyphs, or a pictograph it draws as one.
bool isTableSymbolCharacter(char32_t c);
std::vector<std::string> symbolGlyphs();
// The sheet of a borderless, unpadded symbol button drawn in `colour`; HexRgb
// draws it opaque whatever the colour's alpha.
QString symbolStyle(const QColor& colour, QColor::NameFormat format = QColor::HexRgb);
// A borderless symbol in `colour` that only shows: no focus, no clicks.
QToolButton* symbolMark(QWidget* parent, const char* symbol, const QColor& colour);

}  // namespace korvex::ViewStyle
