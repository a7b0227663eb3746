/*
 * Lays out the approval card for a file write and fills it from the details passed to sync(). The
 * contents box reports its scroll position and size through onMeasured; measured() stores them and
 * updates the cue beside the summary. Approve and Skip are passed on through callbacks, which may
 * be unset. The cue thus follows scrolling and resizing without another sync().
 */
#include "UI/Agent/FileWriteApprovalCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "UI/Agent/AgentStatusRows.hpp"
#include "UI/Style/ElidedLabel.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

// Compares the contents with the viewport, where contentBottom is the distance from the viewport's
// top to the end of the text. Take contents of 300 in a viewport of 100: unscrolled, the bottom is
// at 300, 200 past the viewport's height, so more is below. Scrolled by 195 it is at 105, and the
// remaining 5 counts as the end.
std::optional<FileWriteApprovalCard::ContentsOverflow> FileWriteApprovalCard::overflowCue(
    const ContentsScrollMetrics& scroll, double viewportHeight) {
  if (viewportHeight <= 0) return std::nullopt;
  if (scroll.contentHeight - viewportHeight <= 6) return std::nullopt;
  return scroll.contentBottom - viewportHeight <= 6 ? ContentsOverflow::reachedEnd : ContentsOverflow::moreBelow;
}

FileWriteApprovalCard::FileWriteApprovalCard(QWidget* parent) : QWidget(parent) {
  setAccessibleName("File write");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* pathRow = new QHBoxLayout();
  pathRow->setSpacing(8);
  // Eliding in the middle keeps both the start of the path and the file name readable.
  path_ = new ElidedLabel({}, Qt::ElideMiddle, 2, this);
  path_->setFont(AgentLook::calloutFont(true));
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path_->setAccessibleName("Path");
  path_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  capsule_ = new RiskTierCapsule(this);
  pathRow->addWidget(path_, 1);
  pathRow->addWidget(capsule_, 0, Qt::AlignTop);
  column->addLayout(pathRow);

  auto* summaryRow = new QHBoxLayout();
  summaryRow->setSpacing(8);
  auto* eye = ViewStyle::symbolMark(this, "eye", ViewStyle::secondaryText(palette()));
  summary_ = new QLabel(this);
  summary_->setTextFormat(Qt::PlainText);
  summary_->setWordWrap(true);
  summary_->setFont(ViewStyle::captionFont());
  summary_->setAccessibleName("Summary");
  ViewStyle::setTextColour(summary_, ViewStyle::secondaryText(palette()));
  cue_ = new QWidget(this);
  auto* cueRow = new QHBoxLayout(cue_);
  cueRow->setContentsMargins(0, 0, 0, 0);
  cueRow->setSpacing(4);
  cueSymbol_ = ViewStyle::symbolMark(cue_, "chevron.down", ViewStyle::secondaryText(palette()));
  cueText_ = new QLabel(cue_);
  QFont cueFont = ViewStyle::captionFont();
  cueFont.setWeight(QFont::Medium);
  cueText_->setFont(cueFont);
  ViewStyle::setTextColour(cueText_, ViewStyle::secondaryText(palette()));
  cueRow->addWidget(cueSymbol_);
  cueRow->addWidget(cueText_);
  // Stays hidden until a measurement shows that the contents overflow.
  cue_->hide();
  summaryRow->addWidget(eye, 0, Qt::AlignTop);
  summaryRow->addWidget(summary_, 1);
  summaryRow->addSpacing(8);
  summaryRow->addWidget(cue_, 0, Qt::AlignTop);
  column->addLayout(summaryRow);

  warning_ = new FileWriteNotice("exclamationmark.triangle.fill", this);
  outside_ = new FileWriteNotice("arrow.up.right.square", this);
  column->addWidget(warning_);
  column->addWidget(outside_);
  box_ = new FileWriteContentsBox(this);
  // Assigned after the box has been built, so the measurement its constructor takes is not
  // delivered here. The cue widgets must already exist at this point, since measured() writes to
  // them.
  box_->onMeasured = [this](ContentsScrollMetrics scroll, double viewport) { measured(scroll, viewport); };
  column->addWidget(box_);
  note_ = new FileWriteNotice("eye.slash", this);
  column->addWidget(note_);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  approve_ = new QPushButton("Approve", this);
  skip_ = new QPushButton("Skip", this);
  approve_->setAccessibleName("Approve");
  skip_->setAccessibleName("Skip");
  // The card binds no keys: Return belongs to the input line.
  approve_->setAutoDefault(false);
  skip_->setAutoDefault(false);
  hint_ = new QLabel(q(AutopilotPanelModel::fileWriteActionHint), this);
  hint_->setWordWrap(true);
  hint_->setFont(ViewStyle::captionFont());
  hint_->setContentsMargins(4, 0, 0, 0);
  ViewStyle::setTextColour(hint_, ViewStyle::secondaryText(palette()));
  actions->addWidget(approve_, 0, Qt::AlignTop);
  actions->addWidget(skip_, 0, Qt::AlignTop);
  actions->addWidget(hint_, 1);
  column->addLayout(actions);
  // Absorbs extra height so the rows above keep their natural spacing.
  column->addStretch(1);

  // The callback is tested at the click, so it can be set after construction.
  connect(approve_, &QPushButton::clicked, this, [this] {
    if (onApprove) onApprove();
  });
  connect(skip_, &QPushButton::clicked, this, [this] {
    if (onSkip) onSkip();
  });
}

// Each optional part is hidden when its value is missing and given text only when it is present. A
// hidden notice may therefore still hold text from an earlier write.
void FileWriteApprovalCard::sync(const AutopilotPanelModel::FileWriteDetails& d,
                                 std::optional<AutopilotPanelModel::RiskBadge> badge) {
  path_->setFullText(q(d.absolutePath));
  // Without a badge the capsule disappears instead of keeping the tier of the previous write.
  capsule_->setVisible(badge.has_value());
  if (badge) capsule_->sync(RiskStyle(*badge, std::nullopt));
  summary_->setText(q(d.summary));
  warning_->setVisible(d.warning.has_value());
  if (d.warning) warning_->setText(*d.warning);
  const auto caution = d.outsideRootCaution();
  outside_->setVisible(caution.has_value());
  if (caution) outside_->setText(*caution);
  // For changed details the box measures itself during this call and so reaches measured() before
  // it returns. For equal details it returns early, and both cue and scroll position stay.
  box_->sync(d);
  note_->setVisible(d.contentsNote.has_value());
  if (d.contentsNote) note_->setText(*d.contentsNote);
}

// Runs for each report of the box, including those sent while the user scrolls, so it should stay
// cheap. The values are kept so that shownCue() can work out the same answer later.
void FileWriteApprovalCard::measured(ContentsScrollMetrics scroll, double viewportHeight) {
  scroll_ = scroll;
  viewportHeight_ = viewportHeight;
  const auto cue = overflowCue(scroll_, viewportHeight_);
  cue_->setVisible(cue.has_value());
  // The old symbol and text may remain, because the cue is hidden at this point.
  if (!cue) return;
  const bool end = *cue == ContentsOverflow::reachedEnd;
  ViewStyle::setSymbol(cueSymbol_, end ? "checkmark" : "chevron.down");
  cueText_->setText(end ? "You've reached the end" : "More lines below — scroll the box");
  cue_->setAccessibleName(cueText_->text());
}

// Recomputed from the stored measurements, not read from the widgets. Before the first report the
// viewport height is 0, which gives no cue.
std::optional<FileWriteApprovalCard::ContentsOverflow> FileWriteApprovalCard::shownCue() const {
  return overflowCue(scroll_, viewportHeight_);
}

// Takes the full path, so elision on screen does not alter the result. The risk capsule, the cue
// and the action hint are not part of it.
QString FileWriteApprovalCard::shownText() const {
  QStringList out{path_->fullText(), summary_->text()};
  for (FileWriteNotice* n : {warning_, outside_})
    if (!n->isHidden()) out << n->text();
  out << box_->shownText();
  if (!note_->isHidden()) out << note_->text();
  return out.join('\n');
}

}  // namespace korvex
