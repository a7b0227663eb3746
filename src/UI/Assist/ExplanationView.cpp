/*
 * Builds the explanation sheet and ties its lifetime to the input model. The presenter listens for
 * changes of the model's explanation, opens a sheet when one appears and closes it when it is
 * gone. The sheet listens to the same signal and redraws itself from the model, switching from a
 * waiting page to the text once there is some. Control also runs the other way: the buttons call
 * the clipboard or the model, and closing the sheet makes the presenter clear the explanation.
 * Both hold the model by guarded pointers, as it can be destroyed before them.
 */
#include "UI/Assist/ExplanationView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Platform/Clipboard.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace {

// The bar's shape follows from `size`: 12 gives 36 by 8 for the header, 24 gives 72 by 14 for the
// waiting page.
QProgressBar* spinner(QWidget* parent, int size) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 0);  // busy: no end known
  bar->setTextVisible(false);
  bar->setFixedSize(size * 3, size / 2 + 2);
  bar->setAccessibleName("Working");
  return bar;
}

}  // namespace

std::string ExplanationView::waitingMessage(bool detailed) {
  return detailed ? "Working through the output in detail\u2026\nFor long output this can take up to a minute \u2014 "
                    "hang tight."
                  : "Reading the output\u2026\nThis can take a few seconds (longer for big output or a local model).";
}

ExplanationView::ExplanationView(InputModel& model, Clipboard& clipboard, QWidget* parent)
    : QDialog(parent), model_(&model), clipboard_(clipboard) {
  setWindowTitle("Explanation");
  setWindowModality(Qt::WindowModal);
  setFixedSize(width, height);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  auto* sparkles = new QLabel(this);
  ViewStyle::setSymbol(sparkles, "sparkles", 16);
  ViewStyle::tint(sparkles, palette().color(QPalette::Highlight));
  header->addWidget(sparkles, 0, Qt::AlignVCenter);
  auto* heading = new QLabel("Explanation", this);
  heading->setFont(ViewStyle::headlineFont());
  header->addWidget(heading, 0, Qt::AlignVCenter);
  spinner_ = spinner(this, 12);
  header->addWidget(spinner_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  // Esc rejects the dialog, which is the same way out as Done.
  done_ = new QPushButton("Done", this);
  done_->setAutoDefault(false);
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(done_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  details_ = new QWidget(this);
  auto* detail = new QVBoxLayout(details_);
  detail->setContentsMargins(0, 0, 0, 0);
  detail->setSpacing(12);
  title_ = new QLabel(details_);
  // The title comes from outside this view, so markup in it must show as typed.
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setFont(ViewStyle::monospacedCaption());
  ViewStyle::tint(title_, ViewStyle::secondaryText(palette()));
  // Two lines at most; the explanation itself is never cut.
  title_->setMaximumHeight(title_->fontMetrics().lineSpacing() * 2);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  detail->addWidget(title_);
  detail->addWidget(ViewStyle::separatorLine(details_));

  bodies_ = new QStackedWidget(details_);
  auto* waitingPage = new QWidget(bodies_);
  auto* waitingColumn = new QVBoxLayout(waitingPage);
  waitingColumn->setSpacing(12);
  waitingColumn->addStretch(1);
  waitingColumn->addWidget(spinner(waitingPage, 24), 0, Qt::AlignHCenter);
  waiting_ = new QLabel(waitingPage);
  waiting_->setTextFormat(Qt::PlainText);
  waiting_->setWordWrap(true);
  waiting_->setAlignment(Qt::AlignCenter);
  ViewStyle::tint(waiting_, ViewStyle::secondaryText(palette()));
  waitingColumn->addWidget(waiting_);
  waitingColumn->addStretch(1);
  // The waiting page must be added first: sync() and showsWaiting() rely on it being index 0 and
  // the text being index 1.
  bodies_->addWidget(waitingPage);
  text_ = new QPlainTextEdit(bodies_);
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setAccessibleName("Explanation text");
  bodies_->addWidget(text_);
  detail->addWidget(bodies_, 1);

  auto* actions = new QHBoxLayout;
  copy_ = new QPushButton(details_);
  ViewStyle::setSymbolAndTitle(copy_, "doc.on.doc", "Copy");
  copy_->setAccessibleName("Copy");
  copy_->setAutoDefault(false);
  connect(copy_, &QPushButton::clicked, this, [this] {
    // Read from the model at the click, so a copy made while streaming takes the text that has
    // arrived so far.
    if (model_ && model_->outputExplanation()) clipboard_.setText(model_->outputExplanation()->text);
  });
  actions->addWidget(copy_);
  more_ = new QPushButton(details_);
  ViewStyle::setSymbolAndTitle(more_, "text.magnifyingglass", "Explain in more detail");
  more_->setAccessibleName("Explain in more detail");
  more_->setToolTip("Go deeper \u2014 line by line for short output, section by section for long output");
  more_->setAutoDefault(false);
  connect(more_, &QPushButton::clicked, this, [this] {
    if (model_) model_->requestExplainMore();
  });
  actions->addWidget(more_);
  actions->addStretch(1);
  detail->addLayout(actions);
  column->addWidget(details_, 1);

  connect(&model, &InputModel::outputExplanationChanged, this, [this] { sync(); });
  // An explanation set before the connection sends no signal for this sheet, so it is drawn once
  // here.
  sync();
}

// Tells which page is selected, even while the whole detail area is hidden.
bool ExplanationView::showsWaiting() const { return bodies_->currentIndex() == 0; }

// Redraws everything from the model and can be called at any time. With no model or no explanation
// it hides the spinner and the detail area and leaves the old texts in place, unseen.
void ExplanationView::sync() {
  const std::optional<InputModel::OutputExplanation> shown = model_ ? model_->outputExplanation()
                                                                    : std::optional<InputModel::OutputExplanation>();
  spinner_->setVisible(shown && shown->isStreaming);
  details_->setVisible(shown.has_value());
  if (!shown) return;
  title_->setText(QString::fromStdString(shown->title));
  title_->setToolTip(QString::fromStdString(shown->title));
  // Empty text waits only while the stream runs. Empty and streaming gives page 0; the first piece
  // of text, or a stream that ends with none, gives page 1.
  const bool waiting = shown->text.empty() && shown->isStreaming;
  bodies_->setCurrentIndex(waiting ? 0 : 1);
  waiting_->setText(QString::fromStdString(waitingMessage(shown->detailed)));
  const QString text = QString::fromStdString(shown->text);
  // Setting the text also resets the cursor and the scroll position, so each new piece of a stream
  // does that too.
  if (text_->toPlainText() != text) text_->setPlainText(text);  // keeps a selection while nothing changed
  copy_->setEnabled(!shown->text.empty());
  // The model exists here, because without one `shown` would be empty and the method would have
  // returned.
  more_->setEnabled(model_->canExplainMore());
}

ExplanationPresenter::ExplanationPresenter(InputModel& model, Clipboard& clipboard, QWidget* window, QObject* owner)
    : QObject(owner), model_(&model), clipboard_(clipboard), window_(window) {
  connect(&model, &InputModel::outputExplanationChanged, this, [this] { changed(); });
  // The pane's model goes with its pane: so does the sheet over it.
  connect(&model, &QObject::destroyed, this, [this] {
    // This runs inside the model's destruction, so the sheet is removed without going through
    // close() and its finished handler.
    if (view_) view_->deleteLater();
  });
  // Covers an explanation that was already set when the presenter was made.
  changed();
}

ExplanationPresenter::~ExplanationPresenter() {
  // The sheet is a child of the window, not of the presenter, so it would outlive it. The pointer
  // is null if the window has already deleted it.
  if (view_) delete view_;
}

// Compares what the model wants with what is on screen and acts on a difference only. Repeated
// signals during a stream therefore open one sheet, and the sheet's own connection handles the new
// text.
void ExplanationPresenter::changed() {
  if (!model_ || !window_) return;
  const bool wanted = model_->outputExplanation().has_value();
  if (wanted && !view_) {
    auto* view = new ExplanationView(*model_, clipboard_, window_);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view_ = view;
    // Done, Esc or the window's close: the explanation is cleared.
    connect(view, &QDialog::finished, this, [this] {
      // When the model cleared the explanation first and that closed the sheet, there is nothing
      // left to clear and the call is skipped.
      if (model_ && model_->outputExplanation()) model_->closeOutputExplanation();
    });
    view->open();
  } else if (!wanted && view_) {
    view_->close();
  }
}

}  // namespace korvex
