/*
 * Builds the widgets of one input line and keeps them in step with its InputModel. The constructor
 * makes the rows, wires their callbacks to model operations and connects the model's change
 * signals to sync(), so control runs in a loop: a key or click calls the model, the model signals
 * a change, and sync() rereads the state and shows it. Return and both run buttons meet in
 * submitLine(), which looks at the shell's state before the model gets the line. Focus and caret
 * requests are flags that sync() passes to the field and the field's callbacks clear once carried
 * out.
 */
#include "UI/InputBar/CommandInputBar.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "AI/ThreadCoordinator.hpp"
#include "App/System/QtClipboard.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"
#include "UI/Assist/FixComparisonView.hpp"
#include "UI/Assist/ThreadStackView.hpp"
#include "UI/InputBar/CommandField.hpp"
#include "UI/InputBar/ContextChip.hpp"
#include "UI/InputBar/NoticeLine.hpp"
#include "UI/InputBar/OfferRow.hpp"
#include "UI/InputBar/RiskBadge.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Window/WidgetPositionLog.hpp"

namespace korvex {

using P = CommandInputBarPresentation;
using Phase = InputModel::Phase;

// The tests run from strongest to weakest: direct typing, then an open thread, then the phase. Dry
// run therefore shows just while idle with no thread open, and a thread hides the "Translating"
// text.
std::string P::placeholder(bool directTyping, bool threadOpen, Phase phase, bool dryRun) {
  if (directTyping) return "Typing in terminal \u2014 AI gate off \u00b7 click here for AI";
  if (threadOpen)
    return phase == Phase::proposal ? "Reply to the fix, or press \u23CE to run the proposal\u2026"
                                    : "Reply to the AI, or press Esc to close this thread\u2026";
  switch (phase) {
    case Phase::idle:
      return dryRun ? "Dry run is on \u2014 Return previews a command, nothing executes\u2026"
                    : "Run a command or ask in plain English\u2026";
    case Phase::translating: return "Translating\u2026";
    case Phase::proposal: return "Edit the proposed command, then press Return";
  }
  // Reached just for a value outside the enumerators; with no default case above, a compiler can
  // warn when a new phase is left out.
  return {};
}

// A known risk counts in the proposal phase alone; a proposal whose risk isn't known yet falls
// through to the sparkles. The badge's callback in the constructor and sync() both ask this
// function, so they agree on which of the three glyph widgets shows.
P::Glyph P::glyph(bool directTyping, Phase phase, bool riskKnown) {
  if (directTyping) return Glyph::keyboard;
  if (phase == Phase::proposal && riskKnown) return Glyph::riskBadge;
  switch (phase) {
    case Phase::idle: return Glyph::chevron;
    case Phase::translating: return Glyph::ellipsis;
    case Phase::proposal: return Glyph::sparkles;
  }
  return Glyph::chevron;
}

std::string P::glyphTooltip(Glyph glyph) {
  switch (glyph) {
    case Glyph::keyboard:
      return "Typing straight into the terminal \u2014 the AI safety gate is bypassed. Click here for the AI input "
             "bar.";
    // Empty because sync() hides both widgets that carry this tooltip while the badge stands in
    // their place.
    case Glyph::riskBadge: return {};
    case Glyph::chevron: return "Type a command, or plain English (start with ? to force AI)";
    case Glyph::ellipsis: return "Translating\u2026";
    case Glyph::sparkles: return "AI proposal \u2014 Enter to run, edit to change, Esc to discard";
  }
  return {};
}

// An empty string or "  \t" finds nothing and gives false. A lone line break counts as runnable
// here.
bool P::runnable(const std::string& input) { return input.find_first_not_of(" \t") != std::string::npos; }

namespace {

// The lines as they will run, one a row; a control character shows as its
// picture, and past a screenful the rest is counted.
std::string shownLines(std::string_view text) {
  constexpr int maxRows = 12;
  std::string out;
  int rows = 0;
  int more = 0;
  std::size_t start = 0;
  // The <= lets a trailing break produce its last, empty row: for "a\n" the second pass starts at
  // 2, equal to the size, and reads an empty line. Empty text gives one empty row by the same
  // path.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view line = text.substr(start,
                                              end == std::string_view::npos ? std::string_view::npos : end - start);
    if (rows < maxRows) {
      // The break goes before each row but the first, so the text doesn't end in a spare one.
      if (rows > 0) out += '\n';
      for (const char c : line) {
        // Plain char may be signed; without the cast the bytes of a UTF-8 character would be
        // negative, pass the test below 0x20 and be torn apart.
        const auto u = static_cast<unsigned char>(c);
        // The control pictures start at U+2400, encoded E2 90 80, so adding the code to 0x80 gives
        // the last byte: escape, 0x1B, becomes E2 90 9B, U+241B. Tab stays as it is. Delete lies
        // outside that run and has its own picture, U+2421.
        if (u < 0x20 && c != '\t')
          out += "\xE2\x90" + std::string(1, static_cast<char>(0x80 + u));
        else if (u == 0x7f)
          out += "\xE2\x90\xA1";
        else
          out += c;
      }
      ++rows;
    } else {
      // Rows past the limit are still scanned so that the count is right: 15 lines show 12 rows
      // and "3 more lines".
      ++more;
    }
    if (end == std::string_view::npos) break;
    // Takes CR LF as one break. In "a\r\nb" the end moves from 1 to 2 and the next line starts at
    // 3; otherwise an empty row would appear between the two.
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  if (more > 0) out += "\n\u2026 " + std::to_string(more) + (more == 1 ? " more line" : " more lines");
  return out;
}

// Without a focus policy, a click on the symbol leaves the keyboard focus in the field, so typing
// goes on. The parent owns the button.
QToolButton* borderlessSymbol(QWidget* parent, const char* symbol, const char* tooltip) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  ViewStyle::setSymbol(b, symbol);
  b->setToolTip(QString::fromUtf8(tooltip));
  return b;
}

QPushButton* proposalButton(QWidget* parent, const char* title, const char* tooltip, const char* accessible) {
  auto* b = new QPushButton(QString::fromUtf8(title), parent);
  b->setToolTip(QString::fromUtf8(tooltip));
  b->setAccessibleName(QString::fromUtf8(accessible));
  b->setFocusPolicy(Qt::NoFocus);  // Return and Esc belong to the field
  b->setFont(ViewStyle::captionFont(1));
  return b;
}

// Gives the symbol name for ViewStyle::setSymbol. The keyboard button and the decorating label
// both get it in sync(), though at most one of them is visible.
const char* glyphSymbol(P::Glyph g) {
  switch (g) {
    case P::Glyph::keyboard: return "keyboard";
    case P::Glyph::riskBadge: return "exclamationmark.triangle";  // the tier's own glyph replaces it
    case P::Glyph::chevron: return "chevron.right";
    case P::Glyph::ellipsis: return "ellipsis";
    case P::Glyph::sparkles: return "sparkles";
  }
  return "chevron.right";
}


}  // namespace

// Keeps a reference, so the model must outlive the bar. The order of the addWidget calls is the
// order on screen from top to bottom, and the chrome's callbacks are still unset while this runs.
CommandInputBar::CommandInputBar(InputModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setAutoFillBackground(true);
  auto p = palette();
  p.setColor(QPalette::Window, ViewStyle::barBackground(palette()));
  setPalette(p);

  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(0);

  // The thread, fix, offer and chip rows made here are defaults that the setters can replace.
  // sync() recognises them by their type.
  auto* thread = new ThreadStackView(this);
  thread->onEnd = [this] { model_.dismissThread(); };
  thread->onSaveFix = [this](const FixShare& s) { model_.saveFixAsRunbook(s); };
  threadStack_ = thread;
  stack_->addWidget(thread);
  auto* fix = new FixComparisonView(this);
  fix->onSave = [this] { model_.saveFixAsRunbook(); };
  fixComparison_ = fix;
  stack_->addWidget(fix);

  auto* offers = new OfferRow(this);
  // Turns an InputModel operation without arguments into a callback. The inner lambda copies the
  // member pointer, because the outer lambda's parameter is gone by the time a button is pressed.
  // Operations that take an argument get a lambda of their own.
  auto call = [this](void (InputModel::*operation)()) { return [this, operation] { (model_.*operation)(); }; };
  offers->actions.acceptProactiveFix = call(&InputModel::acceptProactiveFix);
  offers->actions.explain = [this] { model_.requestExplain(std::nullopt); };
  offers->actions.acceptTranslate = call(&InputModel::acceptTranslateOffer);
  offers->actions.acceptSaveRunbook = call(&InputModel::acceptSaveRunbook);
  offers->actions.dismissSaveRunbook = call(&InputModel::dismissSaveRunbook);
  offers->actions.acceptThreadContinue = call(&InputModel::acceptThreadContinue);
  offers->actions.acceptThreadEscalate = call(&InputModel::acceptThreadEscalate);
  offers->actions.fixWithAI = [this] { model_.requestFix(std::nullopt); };
  offers->actions.acceptReinterpret = call(&InputModel::acceptReinterpretOffer);
  offers->actions.dismissOffer = call(&InputModel::dismissOffer);
  offers->actions.acknowledgeExplainer = call(&InputModel::acknowledgeChipExplainer);
  offerRow_ = offers;
  stack_->addWidget(offers);

  linesShown_ = new QLabel(this);
  linesShown_->setTextFormat(Qt::PlainText);
  linesShown_->setWordWrap(false);
  linesShown_->setAccessibleName("Lines that run");
  linesShown_->setContentsMargins(36, 6, 12, 0);
  linesShown_->hide();
  stack_->addWidget(linesShown_);

  notice_ = new NoticeLine(this);
  notice_->onAction = [this] { model_.performNoticeAction(); };
  notice_->onDismiss = [this] { model_.dismissNotice(); };
  stack_->addWidget(notice_);

  // The session's clipboard, else the desktop's.
  contextChip_ = new ContextChip(model_.clipboard ? *model_.clipboard : QtClipboard::shared(), this);
  stack_->addWidget(contextChip_);

  // The label, the keyboard button and the badge sit side by side in this layout. A hidden widget
  // takes no room, so whichever is visible appears to fill one fixed place.
  auto* main = new QWidget(this);
  auto* row = new QHBoxLayout(main);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  glyph_ = borderlessSymbol(main, "chevron.right", "");
  glyph_->setFixedWidth(16);
  glyph_->setStyleSheet("QToolButton { border: none; padding: 0; }");
  glyph_->setAccessibleName("Input mode");
  // The idle, translating and proposal glyphs only decorate: a label, not a button.
  glyphMark_ = new QLabel(main);
  glyphMark_->setFixedWidth(16);
  glyphMark_->setAlignment(Qt::AlignCenter);
  glyphMark_->setTextFormat(Qt::PlainText);
  row->addWidget(glyphMark_);
  connect(glyph_, &QToolButton::clicked, this, [this] {
    if (directTyping && onInputFocused) onInputFocused();  // the keyboard glyph leads back to the bar
  });
  row->addWidget(glyph_);
  // In the glyph's place while a proposal's risk is known.
  badge_ = new RiskBadge(
      [this]() -> std::optional<RiskAssessment> {
        // Evaluated when the badge asks, not when it is built, so it follows the current
        // directTyping and phase. Returning nothing tells the badge that another glyph holds the
        // place.
        if (P::glyph(directTyping, model_.phase(), model_.proposalRisk().has_value()) != P::Glyph::riskBadge)
          return std::nullopt;
        return model_.proposalRisk();
      },
      model_, main);
  row->addWidget(badge_);

  field_ = new CommandField(main);
  // Where a person clicks to take the line back from a running program (the debug log only, for a driver).
  field_->installEventFilter(new WidgetPositionLog(
      field_, "InputBar", [] { return std::string("Input line"); }, field_));
  field_->onTextEdited = [this](const std::string& text) { model_.editInput(text); };
  field_->onSubmit = [this] { submitLine(); };
  field_->onCancel = [this] { model_.cancel(); };
  field_->onHistoryUp = [this] { return model_.recallPrevious(); };
  field_->onHistoryDown = [this] { return model_.recallNext(); };
  field_->onComplete = [this] { return model_.complete(); };
  field_->onAcceptGhost = [this](const std::optional<std::string>& shown) { return model_.acceptGhost(shown); };
  field_->onDismissGhost = [this] { model_.dismissGhost(); };
  field_->onInterrupt = [this] { model_.interrupt(); };
  // With no handler set this answers false, which leaves the key to the line edit.
  field_->onScrollKey = [this](int key, Qt::KeyboardModifiers modifiers) {
    return onScrollKey && onScrollKey(key, modifiers);
  };
  // The callback is tested on each focus, since the chrome assigns it after construction.
  field_->onFocused = [this] {
    if (onInputFocused) onInputFocused();
  };
  // Ends the request that edit() or the chrome began. Both the local flag and the chrome's copy
  // have to drop, or the next sync() would ask for the focus again and pull it from wherever the
  // user had gone.
  field_->onFocusRequestDone = [this] {
    focusRequest = false;
    if (setFocusRequest) setFocusRequest(false);
  };
  // Cleared for the same reason: a flag left standing would send the caret to the end again on a
  // later focus request.
  field_->onCaretToEndDone = [this] { editCaretToEnd_ = false; };
  // The widget owns its effect. sync() casts it back to this exact type without a check, so
  // another kind of effect must not be installed on the field.
  field_->setGraphicsEffect(new QGraphicsOpacityEffect(field_));
  row->addWidget(field_, 1);

  // A single-line field draws line breaks as spaces; say how many lines it holds.
  lines_ = new QLabel(main);
  lines_->setTextFormat(Qt::PlainText);
  lines_->setFont(ViewStyle::captionFont(0));
  lines_->setAccessibleName("Lines in the input");
  lines_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ViewStyle::warning(palette()).name()));
  lines_->hide();
  row->addWidget(lines_);

  // An equal minimum and maximum make Qt show a busy indicator, as a translation reports no
  // progress to measure.
  progress_ = new QProgressBar(main);
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(36, 6);
  row->addWidget(progress_);
  stop_ = borderlessSymbol(main, "stop.circle.fill", "Stop \u2014 keeps what you typed");
  stop_->setAccessibleName("Stop translation");
  connect(stop_, &QToolButton::clicked, this, [this] { model_.stopTranslation(); });
  // It takes no keyboard focus: the debug log says where it sits, for an end-to-end driver.
  stop_->installEventFilter(new WidgetPositionLog(
      stop_, "InputBar", [] { return "Stop translation"; }, stop_));
  row->addWidget(stop_);

  run_ = borderlessSymbol(main, "return", "Run");
  run_->setAccessibleName("Run");
  connect(run_, &QToolButton::clicked, this, [this] { submitLine(); });
  row->addWidget(run_);

  proposal_ = new QWidget(main);
  auto* buttons = new QHBoxLayout(proposal_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(6);
  proposalRun_ = proposalButton(proposal_, "Run", "Run this command (Return)", "Run proposed command");
  proposalRun_->setDefault(true);
  proposalRun_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 5px; padding: 3px 10px; }"
                     "QPushButton:disabled { background: %3; }")
          .arg(palette().color(QPalette::Highlight).name(), palette().color(QPalette::HighlightedText).name(),
               ViewStyle::separator(palette()).name()));
  proposalEdit_ = proposalButton(proposal_, "Edit", "Edit the command, then press Return", "Edit proposed command");
  proposalDiscard_ = proposalButton(proposal_, "Discard", "Discard the proposal (Esc)", "Discard proposed command");
  for (auto* b : {proposalRun_, proposalEdit_, proposalDiscard_}) buttons->addWidget(b);
  // Keeps the button group at its natural size; the field, added with stretch 1, takes the spare
  // width.
  proposal_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(proposalRun_, &QPushButton::clicked, this, [this] { submitLine(); });
  connect(proposalEdit_, &QPushButton::clicked, this, [this] { edit(); });
  connect(proposalDiscard_, &QPushButton::clicked, this, [this] { model_.cancel(); });
  row->addWidget(proposal_);
  stack_->addWidget(main);

  // Whichever signal arrives, the whole view is reread, so the order of the signals doesn't
  // matter. The public flags, directTyping among them, have no signal: after setting one, call
  // sync(). A new model property shown by the bar needs its signal in this list.
  for (auto signal :
       {&InputModel::inputChanged, &InputModel::ghostChanged, &InputModel::phaseChanged,
        &InputModel::proposalRiskChanged, &InputModel::noticeChanged, &InputModel::isDryRunChanged,
        &InputModel::inputFocusRequestChanged, &InputModel::offerChanged, &InputModel::reinterpretOfferChanged,
        &InputModel::chipExplainerVisibleChanged, &InputModel::threadChanged, &InputModel::activeFixChanged,
        &InputModel::contextPreviewChanged, &InputModel::programInputChanged})
    connect(&model_, signal, this, [this] { sync(); });
  // Shows the model's present state at once instead of waiting for its first change.
  sync();
}

// Swaps the widget in a slot, where slot is the bar's own member passed by reference. The old row
// is deleted, so pass a different widget, and don't keep pointers to the old one. Deletion waits
// for the event loop, which lets a row be replaced from within its own handler. A null row leaves
// the slot empty.
void CommandInputBar::placeRow(QWidget*& slot, QWidget* row, int index) {
  if (slot) {
    stack_->removeWidget(slot);
    slot->deleteLater();
  }
  slot = row;
  if (row) stack_->insertWidget(index, row);
}

// Rows in their stack order; each finds its index by the rows placed before it.
void CommandInputBar::setThreadStack(QWidget* row) { placeRow(threadStack_, row, 0); }
void CommandInputBar::setFixComparison(QWidget* row) { placeRow(fixComparison_, row, threadStack_ ? 1 : 0); }
void CommandInputBar::setOfferRow(QWidget* row) { placeRow(offerRow_, row, stack_->indexOf(notice_)); }
void CommandInputBar::setContextChip(QWidget* row) { placeRow(contextChip_, row, stack_->indexOf(notice_) + 1); }

RiskPopover* CommandInputBar::riskPopover() const { return badge_->popover(); }

// Moves the user into the proposed text without touching the model, so the phase stays as it was.
// The focus isn't taken here: the flags travel through sync() to the field, which acts one turn
// later and reports back. The explicit sync() is needed because setting these flags raises no
// signal.
void CommandInputBar::edit() {
  editCaretToEnd_ = true;
  focusRequest = true;
  if (setFocusRequest) setFocusRequest(true);
  if (onInputFocused) onInputFocused();
  sync();
}

// Return, the run button and the proposal's Run: a line for a shell that has
// ended is refused with a notice, never sent to a terminal nothing reads.
void CommandInputBar::submitLine() {
  const auto& line = model_.input();
  // Leading blanks are skipped before the slash test: in "  /x" the first other character is at 2
  // and is the slash. A blank line gives npos, which the test below must rule out before indexing.
  const auto first = line.find_first_not_of(" \t");
  const bool slash = first != std::string::npos && line[first] == '/';
  // Slash commands and blank lines still reach the model when the shell has ended, and so does
  // everything when no shellEnded callback is set.
  if (shellEnded && shellEnded() && !slash && P::runnable(line)) {
    model_.setNotice(InputModel::Notice(NoticeKind::warning, shellEndedNotice, std::nullopt, false));
    Log("InputBar").info("a line was not run: the pane's shell has ended");
    return;
  }
  model_.submit();
}

// Derives the whole view from the current state, so it can be called at any time and repeated
// without harm. Keep it to reading the model: a change made here would signal and lead straight
// back into it.
void CommandInputBar::sync() {
  const auto phase = model_.phase();
  const ThreadCoordinator* coordinator = model_.threadCoordinator();
  // The chrome's answer, when set, decides the placeholder alone. The thread row further down
  // looks at the coordinator itself, because it needs the thread's contents.
  const bool thread = threadOpen ? threadOpen() : coordinator && coordinator->thread();
  const bool agentOwnsProposal = liveAgentRun && liveAgentRun();
  const auto& input = model_.input();

  const auto g = P::glyph(directTyping, phase, model_.proposalRisk().has_value());
  // At most one of the button, the label and the badge is meant to show. These two conditions
  // leave the place free when the glyph is riskBadge.
  glyph_->setVisible(g == P::Glyph::keyboard);
  glyphMark_->setVisible(g != P::Glyph::keyboard && g != P::Glyph::riskBadge);
  badge_->sync();  // shown for a proposal's risk; its popover closes with the proposal
  ViewStyle::setSymbol(glyph_, glyphSymbol(g));
  ViewStyle::setSymbol(glyphMark_, glyphSymbol(g));
  const auto colour = g == P::Glyph::keyboard   ? ViewStyle::warning(palette())
                      : g == P::Glyph::sparkles ? palette().color(QPalette::Highlight)
                                                : ViewStyle::secondaryText(palette());
  glyph_->setStyleSheet(ViewStyle::symbolStyle(colour));
  ViewStyle::tint(glyphMark_, colour);
  glyph_->setToolTip(QString::fromStdString(P::glyphTooltip(g)));
  glyphMark_->setToolTip(QString::fromStdString(P::glyphTooltip(g)));

  // The field receives its full state in one value rather than through separate setters.
  CommandFieldPresentation f;
  f.text = input;
  f.placeholder = P::placeholder(directTyping, thread, phase, model_.isDryRun());
  const auto programInput = model_.programInput();
  // A program waiting for input replaces the placeholder, thread text included, but yields to
  // direct typing and to a translation or proposal in progress.
  if (!directTyping && phase == Phase::idle && programInput != InputModel::ProgramInput::none)
    f.placeholder = programInput == InputModel::ProgramInput::secret ? InputModel::secretPlaceholder
                                                                     : InputModel::programInputPlaceholder;
  // Unlike the placeholder, masking doesn't depend on directTyping: a secret stays masked in
  // either mode while idle.
  f.hidden = programInput == InputModel::ProgramInput::secret && phase == Phase::idle;
  f.focusRequest = focusRequest;
  f.caretToEnd = editCaretToEnd_;
  // No suggestion is offered in direct typing. The hint may be set without a ghost, since the
  // field draws it just while the ghost shows.
  if (!directTyping && model_.ghost()) f.ghost = model_.ghost()->full;
  if (model_.ghostAsksTheAI()) f.ghostHint = "\u23CE asks the AI";
  field_->sync(f);
  static_cast<QGraphicsOpacityEffect*>(field_->graphicsEffect())->setOpacity(directTyping ? 0.55 : 1.0);

  // A program's input is not commands, and a secret is never spelled out.
  const auto lineCount = programInput == InputModel::ProgramInput::none ? InputModel::commandLineCount(input) : 0;
  // A count of 0, used for a program's input, hides this label and the row listing the lines, so
  // one number controls both.
  lines_->setVisible(lineCount >= 2);
  if (lineCount >= 2) {
    const auto text = QString::fromStdString(std::to_string(lineCount) + " lines");
    lines_->setText(text);
    lines_->setToolTip(
        QString::fromStdString("Runs as " + std::to_string(lineCount) + " commands; you're asked first"));
  }
  linesShown_->setVisible(lineCount >= 2);
  if (lineCount >= 2) {
    // Set again on each pass so that the rows keep matching the field if its font changes.
    linesShown_->setFont(field_->font());
    linesShown_->setText(QString::fromStdString(shownLines(input)));
  }

  const bool translating = phase == Phase::translating;
  progress_->setVisible(translating);
  stop_->setVisible(translating);
  // When an agent run owns the proposal, Run, Edit and Discard are hidden and the plain run symbol
  // takes their place. That symbol also stays visible during a translation, beside the stop
  // button.
  const bool proposalButtons = phase == Phase::proposal && !agentOwnsProposal;
  proposal_->setVisible(proposalButtons);
  run_->setVisible(!proposalButtons);
  const bool runnable = P::runnable(input);
  run_->setEnabled(runnable);
  proposalRun_->setEnabled(runnable);

  // The cast is null for an empty slot or for a row put in by setThreadStack() that isn't this
  // type. Such a row is left alone, its visibility included; the fix comparison below works the
  // same way.
  if (auto* stack = dynamic_cast<ThreadStackView*>(threadStack_)) {
    const bool shown = coordinator && coordinator->thread();
    // Filled before it is made visible, and the thread is dereferenced just when there is one.
    if (shown) stack->sync(*coordinator->thread());
    stack->setVisible(shown);
  }
  if (auto* fix = dynamic_cast<FixComparisonView*>(fixComparison_)) {
    if (model_.activeFix()) fix->sync(*model_.activeFix());
    fix->setVisible(model_.activeFix().has_value());
  }
  notice_->sync(model_.notice());
  if (const auto& notice = model_.notice(); notice && notice->action)
    notice_->actionButton()->setEnabled(!noticeActionAvailable || noticeActionAvailable(*notice->action));
  if (auto* offers = dynamic_cast<OfferRow*>(offerRow_)) {
    offers->setVisible(model_.hasSuggestion());
    // The last argument is true while idle with nothing but whitespace typed. Line breaks are
    // trimmed here too, so a lone "\n" counts as empty although runnable() accepts it.
    if (model_.hasSuggestion())
      offers->sync(
          model_.offer(), model_.reinterpretOffer(), model_.chipExplainerVisible(),
          text::trimWhitespaceAndNewlines(model_.input()).empty() && model_.phase() == InputModel::Phase::idle);
  } else if (offerRow_) {
    // A replacement offer row still follows hasSuggestion(), unlike the thread and fix rows, but
    // it has to fill in its own contents.
    offerRow_->setVisible(model_.hasSuggestion());
  }
  if (auto* chip = dynamic_cast<ContextChip*>(contextChip_)) chip->sync(model_.contextPreview());
}

}  // namespace korvex
