/*
 * Builds the crash report sheet and wires its buttons. The constructor lays out header, note,
 * report and actions from the stored offer, and each handler goes through an optional service
 * pointer. The closing buttons end in reject, so the close callback hangs on the dialog's finished
 * signal alone. The editor gets a broken-up version of the report, while copying goes back to the
 * offer itself.
 */
#include "UI/Reference/CrashReportView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Configuration/AppDefaults.hpp"
#include "Platform/Clipboard.hpp"
#include "Security/LinkOpener.hpp"
#include "UI/Style/SheetTitle.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

std::string CrashReportView::summaryLine(const CrashReportOffer& offer) {
  std::string line;
  for (const auto& part : {offer.summary, offer.timestamp}) {
    if (!part) continue;
    // The dash goes in only once the line has text: a timestamp alone stands without one, and with
    // neither part the line is empty.
    line += (line.empty() ? "" : " \u2014 ") + *part;
  }
  return line;
}

// The editor lays out only the lines in view, but each line whole: one line
// of a megabyte (a report with no line breaks) would hold the window for
// seconds. Long lines are shown in pieces; the copy keeps the report as is.
QString CrashReportView::displayedText(const std::string& contents) {
  const QString text = QString::fromStdString(contents);
  QString shown;
  // Room for one added break per 2000 units: a single line of 5000 gains two, before units 2000
  // and 4000.
  shown.reserve(text.size() + text.size() / displayedLineLength + 1);
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // The text's own line ends are looked at first, so a line of exactly 2000 units gets no extra
    // break before its end.
    if (c == u'\n') {
      lineStart = i + 1;
    } else if (i - lineStart >= displayedLineLength && !c.isLowSurrogate()) {
      // A break never parts a surrogate pair. If unit 2000 is the second half of one, it stays on
      // this piece and the break comes before unit 2001.
      shown += u'\n';
      lineStart = i;
    }
    shown += c;
  }
  return shown;
}

// The offer and both callbacks are moved into the members, so the body must read offer_ and not
// the emptied parameter.
CrashReportView::CrashReportView(CrashReportOffer offer, std::function<void()> onClose,
                                 std::function<std::string()> reportURL, Services services, QWidget* parent)
    : QDialog(parent),
      offer_(std::move(offer)),
      onClose_(std::move(onClose)),
      reportURL_(std::move(reportURL)),
      services_(services) {
  setWindowTitle("Crash report");
  setAccessibleName("Crash report");
  setFixedSize(640, 560);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = sheetTitle("Korvex crashed last time", this);
  summary_ = new QLabel(QString::fromStdString(summaryLine(offer_)), this);
  summary_->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(summary_, ViewStyle::secondaryText(palette()));
  summary_->setAccessibleName("Crash summary");
  titles->addWidget(title);
  titles->addWidget(summary_);
  header->addLayout(titles);
  header->addStretch(1);
  close_ = new QPushButton("Close", this);
  // Push buttons in a dialog are auto-default unless told otherwise. It is turned off here and on
  // three of the action buttons so that the default stays with the GitHub button.
  close_->setAutoDefault(false);
  header->addWidget(close_);
  column->addLayout(header);
  column->addWidget(ViewStyle::separatorLine(this));

  auto* note = new QLabel(
      "This report is on your computer and stays there. Share it only if you want to \u2014 copying it into a GitHub "
      "issue helps get the crash fixed.",
      this);
  note->setWordWrap(true);
  ViewStyle::setTextColour(note, ViewStyle::secondaryText(palette()));
  note->setContentsMargins(16, 10, 16, 0);
  column->addWidget(note);

  report_ = new QPlainTextEdit(this);
  report_->setReadOnly(true);
  report_->setFont(ViewStyle::monospacedCaption());
  // The notice for an empty report goes to the editor alone; offer_.contents stays empty, and that
  // is what a copy takes.
  report_->setPlainText(displayedText(offer_.contents.empty() ? std::string(unreadableText) : offer_.contents));
  report_->setAccessibleName("Crash report text");
  report_->setStyleSheet("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 6px; padding: 8px; }");
  auto* framed = new QVBoxLayout;
  framed->setContentsMargins(16, 16, 16, 16);
  framed->addWidget(report_);
  // The stretch gives the report all the height the other rows leave over.
  column->addLayout(framed, 1);
  column->addWidget(ViewStyle::separatorLine(this));

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(16, 16, 16, 16);
  dontCheck_ = new QPushButton("Don\u2019t check again", this);
  dontCheck_->setToolTip("Stop scanning at launch. Re-enable in Settings \u25B8 Terminal \u25B8 Software Update.");
  reveal_ = new QPushButton("Reveal in file manager", this);
  copy_ = new QPushButton("Copy report", this);
  report_button_ = new QPushButton("Copy & report on GitHub", this);
  report_button_->setToolTip("Copies the report, then opens the public bug tracker \u2014 paste it into the issue");
  for (QPushButton* b : {dontCheck_, reveal_, copy_}) b->setAutoDefault(false);
  report_button_->setDefault(true);
  actions->addWidget(dontCheck_);
  actions->addStretch(1);
  actions->addWidget(reveal_);
  actions->addWidget(copy_);
  actions->addWidget(report_button_);
  column->addLayout(actions);

  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  connect(dontCheck_, &QPushButton::clicked, this, [this] {
    // Without a defaults service nothing is saved, but the sheet still closes.
    if (services_.defaults) services_.defaults->set(DefaultsKeys::crashReportCheckDisabled, true);
    reject();
  });
  connect(reveal_, &QPushButton::clicked, this, [this] {
    if (services_.opener) services_.opener->revealInFileManager(offer_.path.string());
  });
  connect(copy_, &QPushButton::clicked, this, [this] { copyReport(); });
  connect(report_button_, &QPushButton::clicked, this, [this] {
    // The copy comes first, so the report is ready to paste when the tracker opens. The address is
    // asked for at the click, not when the sheet is built; with no opener or no address function
    // the button just copies.
    copyReport();
    if (services_.opener && reportURL_) services_.opener->open(reportURL_());
  });
  // Esc and every other way out end the offer.
  connect(this, &QDialog::finished, this, [this] {
    if (onClose_) onClose_();
  });
}

void CrashReportView::copyReport() {
  if (services_.clipboard) services_.clipboard->setText(offer_.contents);
}

}  // namespace korvex
