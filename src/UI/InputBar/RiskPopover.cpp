/*
 * Shows the details behind a risk: findings, a safer command, a rollback, a dry-run preview and an
 * explanation. The constructor builds every section once, and sync() then fills, shows or hides
 * them from the risk callback and the model's current state. Most buttons only call the model,
 * whose signals lead back to sync(), so the widgets hold no state that the model must learn about.
 * Findings, commands and paths are shortened and have their hidden characters made visible before
 * they reach a label. The last two methods read the visible texts and buttons back out of the
 * widget tree.
 */
#include "UI/InputBar/RiskPopover.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "Input/HistorySuggester.hpp"
#include "Platform/Text.hpp"
#include "UI/InputBar/BlastRadiusDisplay.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

constexpr int popoverWidth = 320;
constexpr int padding = 14;

QFont headline() {
  QFont f = ViewStyle::captionFont(-1);
  f.setBold(true);
  return f;
}
QFont callout() { return ViewStyle::captionFont(0); }
QFont caption() { return ViewStyle::captionFont(1); }
QFont caption2() { return ViewStyle::captionFont(2); }
// Takes the fixed-width face but callout's point size, so a command matches the text around it.
QFont monoCallout() {
  QFont f = ViewStyle::monospacedCaption();
  f.setPointSizeF(callout().pointSizeF());
  return f;
}
QFont monoCaption2() {
  QFont f = ViewStyle::monospacedCaption();
  f.setPointSizeF(caption2().pointSizeF());
  return f;
}

// A null symbol gives a button with text only. The accessible name is set in both cases because
// texts() and button() identify buttons by it, not by their text.
QPushButton* smallButton(QWidget* parent, const char* symbol, const char* title) {
  auto* b = new QPushButton(parent);
  b->setFont(caption());
  b->setFocusPolicy(Qt::NoFocus);
  if (symbol)
    ViewStyle::setSymbolAndTitle(b, symbol, QString::fromUtf8(title));
  else
    b->setText(QString::fromUtf8(title));
  b->setAccessibleName(QString::fromUtf8(title));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The return after the switch covers a value outside the enumeration, which then gets the failure
// colour rather than a milder one.
QColor RiskPopover::color(RiskStyle::Color c, const QPalette& palette) {
  switch (c) {
    case RiskStyle::Color::green: return ViewStyle::isDark(palette) ? QColor(48, 209, 88) : QColor(30, 130, 56);
    case RiskStyle::Color::orange: return ViewStyle::warning(palette);
    case RiskStyle::Color::red: return ViewStyle::failure(palette);
  }
  return ViewStyle::failure(palette);
}

namespace {

// A label lays its whole text out on the main thread: a line of thousands of
// targets would freeze the window, so every outside text is cut first.
constexpr std::size_t shownCharacters = 400;
constexpr std::size_t shownMissingTargets = 20;

// Equal byte sizes mean that nothing was cut, and the string comes back unchanged. A line of 500
// plain letters comes back as its first 400 followed by an ellipsis.
std::string clipped(const std::string& s) {
  const auto head = text::graphemePrefix(s, shownCharacters);
  return head.size() == s.size() ? s : std::string(head) + "\u2026";
}

}  // namespace

// For commands and prose: a character that would hide content becomes a replacement mark, while a
// tab is kept. The result is for reading only, since different characters end up as the same mark.
// Clipping comes first, so the scan covers only what will be shown.
std::string RiskPopover::visible(const std::string& whole) {
  const std::string s = clipped(whole);
  std::string out;
  out.reserve(s.size());
  text::forEachScalar(s, [&](char32_t c, std::size_t offset, std::size_t length) {
    // Invalid bytes decode as U+FFFD and stay that.
    if ((c != U'\t' && HistorySuggester::hidesItsOwnContent(c)) || c == 0xFFFD)
      out += "\uFFFD";
    else
      out.append(s, offset, length);
  });
  return out;
}

// For file names, where the exact bytes matter more than in visible(). A valid path without hidden
// characters is returned as it is, without quotes; one such character or one invalid byte puts the
// whole path into the quoted form. The bytes a, 0xFF, b become $'a\xffb'.
std::string RiskPopover::visiblePath(const std::string& whole) {
  std::string path = clipped(whole);
  bool plain = text::isValidUtf8(path);
  text::forEachScalar(path, [&](char32_t c, std::size_t, std::size_t) {
    if (HistorySuggester::hidesItsOwnContent(c)) plain = false;
  });
  if (plain) return path;
  // The shell's own $'…' form, as ls shows such names: every byte recoverable.
  std::string out = "$'";
  static constexpr char hex[] = "0123456789abcdef";
  // Writes the high half of the byte, then the low half: 0x1B gives 1 and 11, hence \x1b.
  const auto byte = [&](unsigned char b) {
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
  };
  // The order of the branches matters: newline, tab and return get their short escapes before the
  // test for control characters below 0x20 could turn them into hex. Backslash and quote are
  // escaped because either would change how the quoted form is read. A U+FFFD that is really in
  // the name is told from an invalid byte by comparing the source bytes, and only the latter is
  // written as hex.
  text::forEachScalar(path, [&](char32_t c, std::size_t offset, std::size_t length) {
    if (c == U'\n')
      out += "\\n";
    else if (c == U'\t')
      out += "\\t";
    else if (c == U'\r')
      out += "\\r";
    else if (c == U'\\' || c == U'\'')
      (out += '\\') += static_cast<char>(c);
    else if ((c == 0xFFFD && path.compare(offset, length, "\uFFFD") != 0) || c < 0x20 || c == 0x7F)
      for (std::size_t i = 0; i < length; ++i) byte(static_cast<unsigned char>(path[offset + i]));
    else if (HistorySuggester::hidesItsOwnContent(c)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out.append(path, offset, length);
    }
  });
  return out + "'";
}

// Plain text is forced because a QLabel otherwise guesses the format and would render markup found
// in a command or finding instead of showing it.
QLabel* RiskPopover::label(QWidget* parent, const QFont& font, bool secondary, bool wrap) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setWordWrap(wrap);
  if (secondary) ViewStyle::setTextColour(l, ViewStyle::secondaryText(palette()));
  return l;
}

// The two out-pointers are optional and serve callers that change the icon or title later. The
// row's layout holds the icon at 0, the title at 1 and the stretch at 2, and the explanation
// header relies on these positions.
QWidget* RiskPopover::sectionHeader(QWidget* parent, const char* symbol, const char* title, QToolButton** icon,
                                    QLabel** titleLabel) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  auto* i = ViewStyle::symbolMark(row, symbol, ViewStyle::secondaryText(palette()));
  h->addWidget(i);
  auto* t = label(row, caption(), true, false);
  t->setText(QString::fromUtf8(title));
  h->addWidget(t);
  h->addStretch(1);
  if (icon) *icon = i;
  if (titleLabel) *titleLabel = t;
  return row;
}

// The popup window closes on a click outside it, and closing deletes it, so whoever opens one must
// not keep a plain pointer to it. The model is held by reference and has to outlive every sync().
RiskPopover::RiskPopover(RiskSource risk, InputModel& model, QWidget* parent)
    : QFrame(parent, Qt::Popup), risk_(std::move(risk)), model_(model) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setFixedWidth(popoverWidth);
  // 320 - 2 × 14 = 292. The wrapped labels are fixed to this width, which lets them work out their
  // height and keeps the popover at 320 when the layout sets its size.
  constexpr int inner = popoverWidth - 2 * padding;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(10);
  // The layout keeps the window at its size hint, so the popover shrinks and grows as sections are
  // hidden and shown.
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(6);
  headerIcon_ = ViewStyle::symbolMark(header, "checkmark.seal.fill", ViewStyle::secondaryText(palette()));
  headerRow->addWidget(headerIcon_);
  headerTitle_ = label(header, headline(), false, false);
  headerRow->addWidget(headerTitle_);
  headerRow->addStretch(1);
  column->addWidget(header);
  blurb_ = label(this, callout(), true);
  blurb_->setFixedWidth(inner);
  column->addWidget(blurb_);

  // A section opens with its divider; both come and go together.
  const auto section = [&](int spacing) {
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    v->addWidget(ViewStyle::separatorLine(w));
    column->addWidget(w);
    return std::pair{w, v};
  };

  auto [findings, findingsColumn] = section(4);
  findings_ = findings;
  findingRows_ = findingsColumn;

  auto [safer, saferColumn] = section(4);
  safer_ = safer;
  auto* saferTitle = label(safer, caption(), true);
  saferTitle->setText("Safer alternative");
  saferColumn->addWidget(saferTitle);
  saferCommand_ = label(safer, monoCallout(), false);
  saferCommand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  saferCommand_->setFixedWidth(inner);
  saferColumn->addWidget(saferCommand_);
  auto* useIt = smallButton(safer, nullptr, "Use this instead");
  connect(useIt, &QPushButton::clicked, this, [this] { model_.applyProposalSaferAlternative(); });
  saferColumn->addWidget(useIt);

  auto [rollback, rollbackColumn] = section(4);
  rollback_ = rollback;
  // The title starts empty because sync() picks it, along with the icon, from the kind of plan.
  rollbackColumn->addWidget(sectionHeader(rollback, "arrow.uturn.backward", "", &rollbackIcon_, &rollbackTitle_));
  rollbackCommand_ = label(rollback, monoCallout(), false);
  rollbackCommand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rollbackCommand_->setFixedWidth(inner);
  rollbackColumn->addWidget(rollbackCommand_);
  rollbackNote_ = label(rollback, caption2(), true);
  rollbackNote_->setFixedWidth(inner);
  rollbackColumn->addWidget(rollbackNote_);
  copy_ = smallButton(rollback, "doc.on.doc", "Copy");
  // Copying goes through the model rather than the label, whose text may be shortened or have
  // characters replaced. No model signal is relied on to update the button, hence the direct
  // sync().
  connect(copy_, &QPushButton::clicked, this, [this] {
    model_.copyProposalRollback();  // reads the advice again; nothing when it has gone
    copied_ = true;
    sync();
  });
  rollbackColumn->addWidget(copy_);

  auto [preview, previewColumn] = section(4);
  preview_ = preview;
  previewColumn->addWidget(sectionHeader(preview, "binoculars", "Dry-run preview"));
  previewButton_ = smallButton(preview, "binoculars", "Preview what this will do");
  connect(previewButton_, &QPushButton::clicked, this, [this] { model_.previewProposal(); });
  previewColumn->addWidget(previewButton_);
  radiusHeadline_ = label(preview, callout(), false);
  radiusHeadline_->setFixedWidth(inner);
  previewColumn->addWidget(radiusHeadline_);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(1);
  // All line labels are made up front and only filled or hidden later. sync() passes the same
  // maximum to the resolver, so the two limits must stay equal.
  for (int i = 0; i < BlastRadiusDisplay::maxLines; ++i) {
    auto* line = label(preview, monoCaption2(), true, false);
    line->setFixedWidth(inner);
    radiusLines_.push_back(line);
    lines->addWidget(line);
  }
  previewColumn->addLayout(lines);
  radiusOverflow_ = label(preview, caption2(), true);
  previewColumn->addWidget(radiusOverflow_);
  missing_ = label(preview, caption2(), false);
  missing_->setFixedWidth(inner);
  ViewStyle::setTextColour(missing_, ViewStyle::warning(palette()));
  previewColumn->addWidget(missing_);
  unenumerable_ = label(preview, caption2(), false);
  unenumerable_->setFixedWidth(inner);
  ViewStyle::setTextColour(unenumerable_, ViewStyle::warning(palette()));
  previewColumn->addWidget(unenumerable_);
  readOnly_ = label(preview, caption2(), true);
  readOnly_->setText("Read-only preview \u2014 computed without running anything.");
  previewColumn->addWidget(readOnly_);
  dryCaption_ = label(preview, caption2(), true);
  dryCaption_->setFixedWidth(inner);
  dryCaption_->setText("Run the native dry-run form \u2014 it shows what would happen without changing anything:");
  previewColumn->addWidget(dryCaption_);
  dryCommand_ = label(preview, monoCallout(), false);
  dryCommand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dryCommand_->setFixedWidth(inner);
  previewColumn->addWidget(dryCommand_);
  loadDry_ = smallButton(preview, "play.circle", "Load dry-run");
  connect(loadDry_, &QPushButton::clicked, this, [this] { model_.loadDryRunVariant(); });
  previewColumn->addWidget(loadDry_);

  column->addWidget(ViewStyle::separatorLine(this));

  explanation_ = new QWidget(this);
  auto* explanationColumn = new QVBoxLayout(explanation_);
  explanationColumn->setContentsMargins(0, 0, 0, 0);
  explanationColumn->setSpacing(4);
  auto* explanationHeader = sectionHeader(explanation_, "sparkles", "Explanation");
  explaining_ = new QProgressBar(explanationHeader);
  // An empty range makes the bar a busy indicator, as there is no progress to measure.
  explaining_->setRange(0, 0);
  explaining_->setTextVisible(false);
  explaining_->setFixedSize(28, 6);
  // Index 2 puts the bar after the title and before the stretch, so it sits beside the title
  // instead of at the far edge.
  static_cast<QHBoxLayout*>(explanationHeader->layout())->insertWidget(2, explaining_);
  explanationColumn->addWidget(explanationHeader);
  explanationText_ = label(explanation_, callout(), false);
  explanationText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  explanationText_->setFixedWidth(inner);
  explanationColumn->addWidget(explanationText_);
  column->addWidget(explanation_);
  explain_ = smallButton(this, "sparkles", "Explain in detail");
  connect(explain_, &QPushButton::clicked, this, [this] { model_.explainProposal(); });
  column->addWidget(explain_);

  // One loop can connect them all because these signals share a single member pointer type. The
  // final sync() gives the widgets their first content, since no signal has fired yet.
  for (auto signal : {&InputModel::inputChanged, &InputModel::phaseChanged, &InputModel::proposalRiskChanged,
                      &InputModel::proposalPreviewChanged, &InputModel::proposalExplanationChanged})
    connect(&model_, signal, this, [this] { sync(); });
  sync();
}

// Reads everything anew on each call and keeps no record of which signal came, so it can be called
// at any time and in any order. Only the finding rows are guarded by a comparison, as they are the
// one part whose widgets are rebuilt.
void RiskPopover::sync() {
  const auto risk = risk_ ? risk_() : std::nullopt;
  // Without a risk the safe assessment stands in, so the code below always has a tier and a
  // findings list to read.
  const RiskAssessment shown = risk.value_or(RiskAssessment::safe);
  // The style is made again even when the risk is unchanged, because the gate forecast can change
  // on its own.
  const RiskStyle style(shown.tier, model_.proposalGateForecast());
  const QColor tint = color(style.color, palette());
  ViewStyle::setSymbol(headerIcon_,
                       style.glyph == "checkmark" ? "checkmark.seal.fill" : "exclamationmark.triangle.fill");
  headerIcon_->setStyleSheet(ViewStyle::symbolStyle(tint));
  headerTitle_->setText(q(style.label));
  blurb_->setText(q(style.blurb));

  if (shownRisk_ != risk) {
    shownRisk_ = risk;
    while (findingRows_->count() > 1) {  // the divider stays
      // Taking an item hands over the layout item but not its widget, so each needs its own
      // deletion. The index stays 1 because later rows move up after every removal.
      QLayoutItem* item = findingRows_->takeAt(1);
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    for (const auto& finding : shown.findings) {
      auto* row = new QWidget(findings_);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(6);
      auto* bullet = label(row, callout(), true, false);
      bullet->setText("\u2022");
      h->addWidget(bullet, 0, Qt::AlignTop);
      auto* t = label(row, callout(), false);
      t->setText(q(visible(finding)));
      // The bullet and the gap after it take 14 of the inner width, leaving 292 - 14 = 278 for the
      // finding.
      t->setFixedWidth(popoverWidth - 2 * padding - 14);
      h->addWidget(t, 1);
      findingRows_->addWidget(row);
    }
  }
  findings_->setVisible(!shown.findings.empty());
  safer_->setVisible(shown.saferAlternative.has_value());
  if (shown.saferAlternative) saferCommand_->setText(q(visible(*shown.saferAlternative)));

  const auto plan = model_.proposalRollback();
  // A plan without a command keeps the section hidden, even if it carries a note.
  rollback_->setVisible(plan && plan->command);
  if (plan && plan->command) {
    const bool backup = plan->kind == RollbackKind::backupFirst;
    ViewStyle::setSymbol(rollbackIcon_, backup ? "arrow.uturn.backward.circle" : "arrow.uturn.backward");
    rollbackTitle_->setText(backup ? "Back up first" : "Rollback");
    rollbackCommand_->setText(q(visible(*plan->command)));
    rollbackNote_->setText(q(plan->note));
    rollbackNote_->setVisible(!plan->note.empty());
  }
  ViewStyle::setSymbolAndTitle(copy_, copied_ ? "checkmark" : "doc.on.doc", copied_ ? "Copied" : "Copy");
  copy_->setAccessibleName(copied_ ? "Copied" : "Copy");

  const auto& preview = model_.proposalPreview();
  preview_->setVisible(model_.canPreviewProposal() || preview.has_value());
  // While a preview is being computed the button stays visible but disabled, which prevents a
  // second request. Once a result exists the button gives way to it.
  previewButton_->setVisible(!preview);
  previewButton_->setEnabled(!model_.isPreviewing());
  // The preview holds one alternative at a time, so at most one of these pointers is set, and the
  // rows below are shown or hidden by which one it is.
  const auto* radius = preview ? std::get_if<DryRunPreview::BlastRadius>(&preview->value) : nullptr;
  const auto* dry = preview ? std::get_if<InputModel::ProposalPreview::DryRunCommand>(&preview->value) : nullptr;
  std::optional<BlastRadiusDisplay> display;
  // The display exists only when at least one path matched. With no paths, the headline falls back
  // to one of two fixed texts, depending on whether a named target was missing.
  if (radius && !radius->paths.empty()) display = BlastRadiusDisplay::resolve(*radius, BlastRadiusDisplay::maxLines);
  radiusHeadline_->setVisible(radius != nullptr);
  if (radius) {
    radiusHeadline_->setText(display                          ? q(visible(display->headline))
                             : radius->missingTargets.empty() ? QString("No matching files.")
                                                              : QString("No matching files \u2014 target not found."));
  }
  for (std::size_t i = 0; i < radiusLines_.size(); ++i) {
    // Testing the display first keeps its lines from being read when there is none. With three
    // lines, labels 0 to 2 are shown and the others hidden.
    const bool on = display && i < display->lines.size();
    radiusLines_[i]->setVisible(on);
    if (on) {
      const QString full = q(visiblePath(display->lines[i]));
      radiusLines_[i]->setToolTip(full);
      radiusLines_[i]->setAccessibleName(full);  // the text may be cut in its middle to fit
      // Cutting in the middle keeps both the start of the path and the file name readable. The
      // width is the fixed one set at construction, so it is right even before the popover is
      // shown.
      radiusLines_[i]->setText(
          radiusLines_[i]->fontMetrics().elidedText(full, Qt::ElideMiddle, radiusLines_[i]->width()));
    }
  }
  radiusOverflow_->setVisible(display && display->overflowNote);
  if (display && display->overflowNote) radiusOverflow_->setText(q(*display->overflowNote));
  missing_->setVisible(radius && !radius->missingTargets.empty());
  if (radius && !radius->missingTargets.empty()) {
    std::vector<std::string> shown;
    for (const auto& m : radius->missingTargets) {
      // Stops before the next target is converted: of 25 missing targets, 20 are listed and an
      // ellipsis stands for the rest. The joined line is clipped once more, since 20 long paths
      // can still be too much for one label.
      if (shown.size() == shownMissingTargets) {
        shown.emplace_back("\u2026");
        break;
      }
      shown.push_back(visiblePath(m));
    }
    missing_->setText(q(clipped("Not found: " + text::join(shown, ", "))));
  }
  const auto note = radius ? BlastRadiusDisplay::unenumerableNote(radius->unexpandedGlobs) : std::nullopt;
  unenumerable_->setVisible(note.has_value());
  if (note) unenumerable_->setText(q(visible(*note)));
  readOnly_->setVisible(radius != nullptr);
  dryCaption_->setVisible(dry != nullptr);
  dryCommand_->setVisible(dry != nullptr);
  loadDry_->setVisible(dry != nullptr);
  if (dry) dryCommand_->setText(q(visible(dry->command)));

  // There are three states: no explanation shows the button, an empty one shows an ellipsis as a
  // placeholder, and any other shows its text. The busy bar sits inside the explanation section,
  // so it can be seen only in the last two.
  const auto explanation = model_.proposalExplanation();
  explanation_->setVisible(explanation.has_value());
  explain_->setVisible(!explanation);
  explaining_->setVisible(model_.isExplaining());
  if (explanation) explanationText_->setText(explanation->empty() ? QString("\u2026") : q(*explanation));
  adjustSize();
}

// The size is settled first because the position above the anchor depends on the height. If that
// position would pass the top of the screen, the popover goes below instead: with an anchor 22
// high at y 100 and a popover 300 high, 100 - 300 - 4 = -204 is rejected and y becomes 126.
void RiskPopover::showBeside(QWidget* anchor) {
  adjustSize();
  const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
  const QScreen* screen = anchor->screen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 10'000, 10'000);
  int y = top.y() - height() - 4;
  if (y < area.top()) y = top.y() + anchor->height() + 4;
  // Keeps the popover within the sides of the screen. The inner maximum matters on an area
  // narrower than the popover, because std::clamp needs its upper bound to be no lower than its
  // lower one.
  const int x = std::clamp(top.x(), area.left(), std::max(area.left(), area.right() - width()));
  move(x, y);
  show();
}

// Walks the tree depth first and does not enter hidden widgets, so a hidden section contributes
// nothing. A label's accessible name wins over its text, which gives path lines in full although
// they are cut on screen. Buttons appear in brackets, such as [Copy].
std::vector<std::string> RiskPopover::texts() const {
  std::vector<std::string> out;
  std::function<void(const QWidget*)> walk = [&](const QWidget* w) {
    for (QObject* child : w->children()) {
      const auto* widget = qobject_cast<const QWidget*>(child);
      if (!widget || widget->isHidden()) continue;
      if (const auto* l = qobject_cast<const QLabel*>(widget)) {
        const QString shown = l->accessibleName().isEmpty() ? l->text() : l->accessibleName();
        if (!shown.isEmpty()) out.push_back(shown.toStdString());
      } else if (const auto* b = qobject_cast<const QPushButton*>(widget)) {
        out.push_back("[" + b->accessibleName().toStdString() + "]");
      } else {
        walk(widget);
      }
    }
  };
  walk(this);
  return out;
}

// Matches the accessible name, so the copy button is found as Copied, no longer as Copy, after it
// has been used. Only the button's own hidden flag is tested, and null means no match.
QPushButton* RiskPopover::button(const std::string& title) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->accessibleName().toStdString() == title && !b->isHidden()) return b;
  return nullptr;
}

}  // namespace korvex
