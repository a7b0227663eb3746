/*
 * Holds the shared looks as free functions without state: fonts are sized from the application
 * font, colours come from the palette passed in, and symbols from one constant table. findSymbol
 * looks a name up there; the setSymbol functions try the desktop theme's icon first and fall back
 * on the text of symbolGlyph. Pictographs inside running text go through a second, smaller table
 * that leads back to names in the first. addSearchLine and symbolMark are put together from these
 * same pieces, so a change to the table shows there too.
 */
#include "UI/Style/ViewStyle.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cstring>

#include "Platform/Log.hpp"

namespace korvex::ViewStyle {

QFont captionFont(int smaller, bool tabular) {
  QFont font = QApplication::font();
  // A font sized in pixels reports a point size of -1, so 10 stands in for it. The floor of 6
  // keeps the result legible and positive: at 6.5 points, one smaller gives 6, not 5.5.
  const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
  font.setPointSizeF(std::max<qreal>(6, size - smaller));
  (void)tabular;  // Qt 6.4 sets no font features; UI fonts mostly have tabular digits
  return font;
}

// Takes the family from the system's fixed font but the size from the application font, so that it
// comes out as large as captionFont() with its default arguments.
QFont monospacedCaption() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const qreal size = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10;
  font.setPointSizeF(std::max<qreal>(6, size - 1));
  return font;
}

QFont headlineFont() {
  QFont font = QApplication::font();
  font.setBold(true);
  return font;
}

QString linkButtonStyle(const QPalette& p) {
  // Push buttons too: a link made of one must not fall back to the plain button look.
  return QStringLiteral("QToolButton, QPushButton { border: none; padding: 0; color: %1; background: transparent; }"
                        " QToolButton:hover, QPushButton:hover { text-decoration: underline; }"
                        " QPushButton:disabled { color: %2; }")
      .arg(p.color(QPalette::Link).name(), p.color(QPalette::Disabled, QPalette::ButtonText).name());
}

QFrame* separatorLine(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedHeight(1);
  return line;
}

// Only the WindowText role changes, the one a QLabel draws its text with; the widget's other
// palette colours stay as they were.
void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, colour);
  widget->setPalette(p);
}

void tint(QWidget* label, const QColor& colour) {
  setTextColour(label, colour);
  // The alpha is written out as a fourth number because colour.name() would drop it, and a
  // translucent colour such as secondaryText's would turn opaque.
  label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue())
                           .arg(colour.alpha()));
}

// Adds up the size hints of the widgets in the row, the gaps between them and the margins. Two
// widgets 20 and 50 wide with spacing 8 and side margins of 4 give 8 + 70 + 8 = 86; the height is
// the tallest hint plus the top and bottom margins.
QSize rowSize(const QBoxLayout* row) {
  const QMargins m = row->contentsMargins();
  int width = m.left() + m.right(), height = 0, shown = 0;
  for (int i = 0; i < row->count(); ++i) {
    const QWidget* w = row->itemAt(i)->widget();
    // Spacers and nested layouts have no widget and count for nothing. isHidden() is asked rather
    // than isVisible(), which is false for every child until the window is on screen and would
    // make the row measure empty before then.
    if (!w || w->isHidden()) continue;
    const QSize hint = w->sizeHint();
    width += hint.width();
    height = std::max(height, hint.height());
    ++shown;
  }
  if (shown > 1) width += row->spacing() * (shown - 1);
  return {width, height + m.top() + m.bottom()};
}

// Lightness runs from 0 to 255, so the window colour is split at the middle. barBackground and the
// three signal colours below choose their variant by this answer.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

// The text colour is made translucent instead of grey, so it blends with whatever lies behind it
// in either theme; separator does the same, only fainter.
QColor secondaryText(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.62f);
  return c;
}

QColor separator(const QPalette& palette) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(0.18f);
  return c;
}

QColor barBackground(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  // The bar moves away from the window colour in the direction that shows: 15% brighter on dark,
  // slightly darker on light, where white (255) becomes about 245.
  return isDark(palette) ? window.lighter(115) : window.darker(104);
}

QColor warning(const QPalette& palette) { return isDark(palette) ? QColor(255, 159, 10) : QColor(201, 100, 0); }

QColor failure(const QPalette& palette) { return isDark(palette) ? QColor(255, 105, 97) : QColor(200, 30, 30); }

QColor success(const QPalette& palette) { return isDark(palette) ? QColor(48, 209, 88) : QColor(28, 128, 52); }

namespace {
// One symbol's two ways of being drawn. An empty `themeName` skips the theme and goes straight to
// `glyph`, which is read as UTF-8; neither may be null, since both are used unchecked.
struct SymbolEntry {
  const char* symbol;
  const char* themeName;
  const char* glyph;
};
constexpr SymbolEntry symbolTable[] = {
    {"plus", "list-add", "+"},
    {"xmark", "window-close", "\u00d7"},
    {"chevron.down", "go-down", "\u2304"},
    {"chevron.up", "go-up", "\u2303"},
    {"stop.fill", "process-stop", "\u25a0"},
    {"magnifyingglass", "edit-find", "\u2315"},
    {"lock.shield.fill", "security-high", "\u25c6"},
    // The tiers' marks have no theme icon of their own: the theme's warning
    // triangle would make every tier look alike.
    {"exclamationmark", "", "!"},
    {"lightbulb", "dialog-information", "\u2605"},
    {"circle.dotted", "content-loading", "\u25cc"},
    {"folder", "folder", "\u25a4"},
    {"arrow.down.circle", "emblem-downloads", "\u2b07"},
    {"exclamationmark.triangle.fill", "dialog-warning", "\u26a0"},
    {"desktopcomputer", "computer", "\u25ad"},
    {"arrow.triangle.2.circlepath", "view-refresh", "\u21bb"},
    {"eye", "view-visible", "\u25c9"},
    // The agent views' plan, step and notice marks.
    {"eye.slash", "view-hidden", "\u2298"},
    {"circle", "", "\u25cb"},
    {"checkmark.circle", "emblem-default", "\u2713"},
    {"arrow.right.circle.fill", "go-next", "\u2794"},
    {"pause.circle.fill", "media-playback-pause", "\u2016"},
    {"pause.circle", "media-playback-pause", "\u2016"},
    {"stop.circle", "process-stop", "\u25a0"},
    {"hand.raised.fill", "dialog-warning", "\u2691"},
    {"arrow.uturn.forward", "go-jump", "\u21b7"},
    {"arrow.up.right.square", "go-up", "\u2197"},
    {"cloud", "weather-overcast", "\u2601"},
    {"lock.laptopcomputer", "computer", "\u25ad"},
    {"lock.desktopcomputer", "computer", "\u25ad"},
    {"person.badge.key.fill", "system-users", "\u263a"},
    {"checkmark", "object-select", "\u2713"},
    {"checkmark.circle.fill", "emblem-default", "\u2714"},
    {"ellipsis.circle", "content-loading", "\u22ef"},
    {"exclamationmark.circle.fill", "dialog-warning", "\u26a0"},
    {"hand.raised.circle", "dialog-question", "\u2691"},
    {"arrow.down.circle.fill", "system-software-update", "\u2b07"},
    {"info.circle", "dialog-information", "\u2139"},
    {"exclamationmark.triangle", "dialog-warning", "\u26a0"},
    {"xmark.octagon", "dialog-error", "\u2297"},
    {"xmark.circle.fill", "edit-clear", "\u2716"},
    {"keyboard", "input-keyboard", "\u2328"},
    {"checkmark.seal.fill", "security-high", "\u2714"},
    {"checkmark.seal", "security-high", "\u2714"},
    {"checkmark.shield", "security-high", "\u2714"},
    {"photo", "image-x-generic", "\u25a3"},
    {"exclamationmark.2", "", "\u203c"},
    {"arrow.uturn.backward", "edit-undo", "\u21b6"},
    {"arrow.uturn.backward.circle", "document-revert", "\u21ba"},
    {"doc.on.doc", "edit-copy", "\u2750"},
    {"binoculars", "edit-find", "\u2315"},
    {"play.circle", "media-playback-start", "\u25b6"},
    {"chevron.right", "go-next", "\u203a"},
    {"ellipsis", "content-loading", "\u2026"},
    {"sparkles", "tools-wizard", "\u2726"},
    {"text.magnifyingglass", "edit-find", "\u2315"},
    {"stop.circle.fill", "process-stop", "\u25a0"},
    {"return", "key-enter", "\u23ce"},
    {"wrench.and.screwdriver", "preferences-system", "\u2692"},
    {"list.bullet.rectangle.badge.plus", "list-add", "\u2295"},
    {"xmark.circle", "dialog-error", "\u2297"},
    {"arrow.turn.down.right", "go-jump", "\u21b3"},
    {"arrow.up.left.square", "insert-text", "\u21f1"},
    {"shippingbox", "package-x-generic", "\u25a6"},
    {"clock.arrow.circlepath", "document-open-recent", "\u21ba"},
    {"list.bullet.rectangle", "view-list-details", "\u2630"},
    {"eraser", "edit-clear-all", "\u232b"},
    {"plus.rectangle.on.rectangle", "tab-new", "\u2295"},
    {"rectangle.split.2x1", "view-split-left-right", "\u25eb"},
    {"rectangle.split.1x2", "view-split-top-bottom", "\u2b12"},
    {"shield.lefthalf.filled", "security-medium", "\u25d0"},
    {"gearshape", "preferences-system", "\u2699"},
    {"wand.and.rays", "tools-wizard", "\u2726"},
    {"command.square", "preferences-desktop-keyboard-shortcuts", "\u2318"},
    {"book", "help-contents", "\u2637"},
    {"book.closed", "help-contents", "\u2637"},
    {"wand.and.stars", "tools-wizard", "\u2726"},
    {"shield", "security-high", "\u2b22"},
    {"terminal", "utilities-terminal", "\u276f"},
    {"bolt.horizontal.circle", "network-offline", "\u26a1"},
    {"sparkles.rectangle.stack", "tools-wizard", "\u2726"},
    {"trash", "edit-delete", "\u2715"},
    {"plus.circle", "list-add", "\u2295"},
    {"square.and.arrow.down", "document-import", "\u21e9"},
    {"square.and.arrow.up", "document-export", "\u21e7"},
    {"key.fill", "dialog-password", "\u25c8"},
    {"eye.slash", "view-hidden", "\u25cc"},
    {"bell.badge", "preferences-system-notifications", "\u2713"},
    {"bell.slash", "notifications-disabled", "\u2205"},
    // The runbook views' actions and step marks.
    {"play.fill", "media-playback-start", "\u25b6"},
    {"pencil", "document-edit", "\u270e"},
    {"minus.circle", "list-remove", "\u2296"},
    {"minus.circle.fill", "list-remove", "\u2296"},
    {"arrow.triangle.branch", "", "\u2387"},
    // Marks written into texts: a breadcrumb's step, a state's dot.
    {"arrowtriangle.right.fill", "", "\u25b8"},
    {"circle.fill", "", "\u25cf"},
    // What the texts' pictographs become where the font has none.
    {"nosign", "dialog-error", "\u2298"},
    {"bubble.left.and.bubble.right", "", "\u223f"},
};

// Pictographs that texts carry as characters (the no-entry sign of "Blocked: "), and the
// table's symbol each is drawn as: the UI fonts seldom hold them, and where they lack
// one it shows as a box.
struct TextSymbol {
  // A whole code point, since pictographs such as U+1F50E need two UTF-16 units and would not fit
  // a QChar.
  char32_t character;
  const char* symbol;
};
// Each name here has to be in symbolTable too: withTableSymbols replaces the character by that
// symbol's glyph, and a name without an entry would make it vanish from the text.
constexpr TextSymbol textSymbols[] = {
    {U'\u26d4', "nosign"},
    {U'\U0001F50E', "magnifyingglass"},
    {U'\U0001F9F5', "bubble.left.and.bubble.right"},
    {U'\U0001F6E0', "wrench.and.screwdriver"},
};
// Compares names exactly, case included, and answers null for a null or unknown name. The pointer
// leads into the constant table, so callers may keep it and must not free it.
const SymbolEntry* findSymbol(const char* symbol) {
  if (!symbol) return nullptr;
  for (const auto& e : symbolTable)
    if (std::strcmp(e.symbol, symbol) == 0) return &e;
  return nullptr;
}
const char* textSymbolName(char32_t c) {
  for (const auto& t : textSymbols)
    if (t.character == c) return t.symbol;
  return nullptr;
}
}  // namespace

bool hasSymbol(const char* symbol) { return findSymbol(symbol) != nullptr; }

// One glyph for each table entry, in table order. Symbols that share a glyph repeat it, so the
// list is not a set.
std::vector<std::string> symbolGlyphs() {
  std::vector<std::string> glyphs;
  for (const auto& e : symbolTable) glyphs.emplace_back(e.glyph);
  return glyphs;
}

// Accepts a character from either side of the replacement: a pictograph withTableSymbols would
// swap out, or a glyph it could put in. The glyph has to equal the single character as a whole.
bool isTableSymbolCharacter(char32_t c) {
  if (textSymbolName(c)) return true;
  const QString text = QString::fromUcs4(&c, 1);
  for (const auto& e : symbolTable)
    if (text == QString::fromUtf8(e.glyph)) return true;
  return false;
}

QString withTableSymbols(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Decoding to code points first joins surrogate pairs, so each step of the loop sees a whole
  // character. U+26D4 U+FE0F followed by " Blocked" becomes U+2298 followed by " Blocked": the
  // selector goes with its pictograph, while one after an ordinary character is kept.
  const QList<uint> codes = text.toUcs4();
  for (qsizetype i = 0; i < codes.size(); ++i) {
    const auto c = static_cast<char32_t>(codes[i]);
    const char* name = textSymbolName(c);
    if (!name) {
      out += QString::fromUcs4(&c, 1);
      continue;
    }
    out += symbolGlyph(name);
    // The presentation selector after a pictograph means nothing for the glyph drawn instead.
    if (i + 1 < codes.size() && (codes[i + 1] == 0xFE0F || codes[i + 1] == 0xFE0E)) ++i;
  }
  return out;
}

QString symbolGlyph(const char* symbol) {
  const SymbolEntry* e = findSymbol(symbol);
  // A name the table lacks draws nothing: its name is never text on screen (a test keeps the table whole).
  // An empty name is a row without a symbol, no fault.
  if (!e && symbol && *symbol) Log("ViewStyle").warning(std::string("no symbol named ") + symbol);
  return e ? QString::fromUtf8(e->glyph) : QString();
}

void setSymbolAndTitle(QAbstractButton* button, const char* symbol, const QString& title) {
  const SymbolEntry* e = findSymbol(symbol);
  // fromTheme answers a null icon when the theme lacks the name, so a missing entry, an empty
  // theme name and an incomplete theme all end in the same glyph fallback. Setting the null icon
  // also removes one left from an earlier call.
  const QIcon icon = e && *e->themeName ? QIcon::fromTheme(e->themeName) : QIcon();
  button->setIcon(icon);
  // The glyph is looked up only without an icon. "plus" titled "New" then reads "+ New", and a
  // symbol with no glyph leaves the title alone, without a leading space.
  const QString glyph = icon.isNull() ? symbolGlyph(symbol) : QString();
  button->setText(glyph.isEmpty() ? title : glyph + " " + title);
}

// Shows either the icon or the glyph. Each branch clears what the other sets, so a button can
// change its symbol again and again without keeping a remnant of the last one.
void setSymbol(QAbstractButton* button, const char* symbol) {
  const SymbolEntry* e = findSymbol(symbol);
  const QIcon icon = e && *e->themeName ? QIcon::fromTheme(e->themeName) : QIcon();
  if (!icon.isNull()) {
    button->setIcon(icon);
    button->setText({});
  } else {
    button->setIcon({});
    button->setText(symbolGlyph(symbol));
  }
}

// `size` applies to the theme's icon alone; a glyph is drawn in the label's own font size.
void setSymbol(QLabel* label, const char* symbol, int size) {
  const SymbolEntry* e = findSymbol(symbol);
  const QIcon icon = e && *e->themeName ? QIcon::fromTheme(e->themeName) : QIcon();
  if (!icon.isNull()) {
    label->setPixmap(icon.pixmap(size, size));
  } else {
    // The pixmap is cleared before the text is set, because setPixmap discards the label's
    // previous content and would take the glyph with it.
    label->setPixmap({});
    label->setText(symbolGlyph(symbol));
  }
}

QLineEdit* addSearchLine(QBoxLayout* column, QWidget* parent, const QMargins& margins, const QString& placeholder,
                         const QString& accessibleName) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(margins);
  row->setSpacing(8);
  auto* glass = new QLabel(parent);
  setSymbol(glass, "magnifyingglass");
  // The tint colours the text glyph; a theme icon is a pixmap and keeps its own colours.
  tint(glass, secondaryText(glass->palette()));
  row->addWidget(glass);
  auto* field = new QLineEdit(parent);
  field->setFrame(false);
  field->setPlaceholderText(placeholder);
  field->setAccessibleName(accessibleName);
  row->addWidget(field, 1);
  column->addLayout(row);
  return field;
}

// A caller that needs a translucent symbol passes HexArgb, which puts the alpha into the colour's
// name.
QString symbolStyle(const QColor& colour, QColor::NameFormat format) {
  return QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }").arg(colour.name(format));
}

QToolButton* symbolMark(QWidget* parent, const char* symbol, const QColor& colour) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  // Mouse events pass through to the widget beneath, so a mark laid over a button does not swallow
  // its clicks.
  b->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSymbol(b, symbol);
  b->setStyleSheet(symbolStyle(colour));
  return b;
}

}  // namespace korvex::ViewStyle
