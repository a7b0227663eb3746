/*
 * Builds the widgets of the first-run doors and keeps them matched to the values handed in. The
 * subscription and local controls remember the last values given to set and, unless nothing that
 * shapes the layout changed, empty their column and build it again. The key controls create their
 * input line once; edits are written to the bound state, and sync makes the field show what that
 * state holds. User actions leave through callbacks, which are checked for being empty before the
 * call. The card frames the controls it is given, and the placeholder measures a real card to
 * reserve its height.
 */
#include "UI/FirstRun/FirstRunDoorViews.hpp"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Platform/Overload.hpp"
#include "UI/FirstRun/FirstRunSheetLayout.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

namespace {

using ProviderType = LLMProviderFactory::ProviderType;
using LocalDoorState = FirstRunDoors::LocalDoorState;

// Empties a layout and its nested rows, whose widgets belong to the parent widget and would
// survive the deletion of the layout alone. takeAt hands the item over, so it must be deleted
// here. Widgets go through deleteLater because a rebuild may be running inside a click on one of
// them; hiding first takes them off the screen before the event loop gets to the deletion.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) {
      clearLayout(inner);
      inner->deleteLater();
    }
    delete item;
  }
}

const char* doorSymbol(FirstRunDoors::Door::Kind kind) {
  switch (kind) {
    case FirstRunDoors::Door::Kind::subscription: return "person.badge.key.fill";
    case FirstRunDoors::Door::Kind::local: return "lock.desktopcomputer";
    case FirstRunDoors::Door::Kind::key: return "key.fill";
  }
  // Reached only by a value outside the enumeration. Leaving out a default case lets the compiler
  // warn when a new kind has no symbol.
  return "key.fill";
}

// The handler keeps its own copy of `act`, which may be empty; a click then does nothing. With
// `parent` as the context, the connection ends when either the parent or the button goes.
QPushButton* doorButton(const QString& title, QWidget* parent, std::function<void()> act) {
  auto* button = FirstRunStyle::smallButton(title, parent);
  QObject::connect(button, &QPushButton::clicked, parent, [act = std::move(act)] {
    if (act) act();
  });
  return button;
}

}  // namespace

// The rule is scoped by object name because QLabel is itself a QFrame: an unscoped rule would also
// box the labels inside the card. The call replaces the frame's object name and takes the colours
// from its palette at that moment.
void firstRunDoorBox(QFrame* frame) {
  const QPalette p = frame->palette();
  frame->setObjectName("firstRunDoor");
  frame->setStyleSheet(QString("QFrame#firstRunDoor { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(p.color(QPalette::Base).name(), ViewStyle::separator(p).name()));
}

QProgressBar* firstRunSpinner(QWidget* parent) {
  auto* spinner = new QProgressBar(parent);
  spinner->setRange(0, 0);  // busy
  spinner->setTextVisible(false);
  spinner->setFixedSize(40, 10);
  // The bar shows no text, so this name is what a screen reader can announce.
  spinner->setAccessibleName("In progress");
  return spinner;
}

FirstRunDoorBadgeView::FirstRunDoorBadgeView(FirstRunDoors::Badge, QWidget* parent)
    : QLabel("Found on this computer", parent) {
  QFont f = ViewStyle::captionFont(2);
  f.setBold(true);
  setFont(f);
  setObjectName("firstRunBadge");
  setStyleSheet(QString("QLabel#firstRunBadge { color: white; background: %1; border-radius: 7px; padding: 1px 5px; }")
                    .arg(palette().color(QPalette::Highlight).name()));
  // Fixed in both directions keeps the capsule at the size of its text when the title line has
  // room to spare.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Creates the card's widgets once; set later changes only texts, symbols, tints and visibility.
// The badge and the in-use mark start out not hidden, so call set before the card is shown.
FirstRunDoorCard::FirstRunDoorCard(QWidget* controls, QWidget* parent) : QFrame(parent), controls_(controls) {
  firstRunDoorBox(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  icon_ = new QLabel(this);
  icon_->setFixedWidth(22);
  icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  header->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(6);
  title_ = new QLabel(this);
  QFont medium = title_->font();
  medium.setWeight(QFont::Medium);
  title_->setFont(medium);
  titleLine->addWidget(title_);
  badge_ = new FirstRunDoorBadgeView(FirstRunDoors::Badge::foundOnThisMac, this);
  titleLine->addWidget(badge_, 0, Qt::AlignVCenter);
  titleLine->addStretch(1);
  texts->addLayout(titleLine);
  sentence_ = FirstRunStyle::caption({}, this);
  texts->addWidget(sentence_);
  header->addLayout(texts, 1);
  inUse_ = new QLabel(this);
  ViewStyle::setSymbol(inUse_, "checkmark.circle.fill", 16);
  ViewStyle::tint(inUse_, palette().color(QPalette::Highlight));
  inUse_->setAccessibleName("In use");
  inUse_->setToolTip("In use");
  header->addWidget(inUse_, 0, Qt::AlignTop);
  column->addLayout(header);
  auto* indent = new QHBoxLayout;
  // 32 is the icon's width of 22 plus the header spacing of 10, which lines the controls up under
  // the title. Change these numbers together.
  indent->setContentsMargins(32, 0, 0, 0);
  controls_->setParent(this);
  indent->addWidget(controls_);
  column->addLayout(indent);
}

void FirstRunDoorCard::set(const FirstRunDoors::DoorModel& model, const std::string& sentence, bool sentenceIsWarning) {
  ViewStyle::setSymbol(icon_, doorSymbol(model.door.kind()), 18);
  ViewStyle::tint(icon_, model.active ? palette().color(QPalette::Highlight) : ViewStyle::secondaryText(palette()));
  title_->setText(QString::fromStdString(FirstRunDoors::title(model.door)));
  badge_->setVisible(model.foundOnThisMac);
  sentence_->setText(QString::fromStdString(sentence));
  ViewStyle::tint(sentence_,
                  sentenceIsWarning ? WarningCaption::color(palette()) : ViewStyle::secondaryText(palette()));
  inUse_->setVisible(model.active);
  setAccessibleName(title_->text());
}

// isHidden reports the explicit show or hide made by set, whereas isVisible would also be false
// while the card or its window is not on screen yet.
bool FirstRunDoorCard::showsInUse() const { return !inUse_->isHidden(); }
bool FirstRunDoorCard::showsBadge() const { return !badge_->isHidden(); }

FirstRunCheckingLine::FirstRunCheckingLine(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(firstRunSpinner(this));
  auto* text = FirstRunStyle::caption("Checking\u2026", this);
  text->setWordWrap(false);
  row->addWidget(text);
  row->addStretch(1);
}

// --- subscription door

SubscriptionDoorControls::SubscriptionDoorControls(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  // The column stays empty until the first set.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
}

// The first call gets past the comparison because an empty optional never equals a value. Later
// calls with equal values leave the widgets alone, so an open consent block keeps its focus
// through repeated refreshes.
void SubscriptionDoorControls::set(const Values& values) {
  if (values_ == values) return;
  values_ = values;
  rebuild();
}

// Shows one situation at a time, in order of precedence: consent, then checking, then the tools
// with an optional sign-in row. It reads the stored values, so only set may call it. consent_ is
// reset right after the column is cleared because the block it pointed to is by then due for
// deletion.
void SubscriptionDoorControls::rebuild() {
  clearLayout(column_);
  consent_ = nullptr;
  const Values& v = *values_;
  if (v.consentTool) {
    const bool codex = *v.consentTool == CLITool::codex;
    consent_ = new FirstRunConsentBlock(
        CloudConsentAlertPlan::cliMessage(*v.consentTool), std::string(codex ? "Use Codex" : "Use Claude Code"),
        v.consentClaimsReturn,
        [cb = callbacks_](CloudConsentAlertPlan::Action a) {
          // Any answer other than useCloud counts as "not now". The lambda owns a copy of the
          // callbacks and so does not reach back into this widget.
          if (a == CloudConsentAlertPlan::Action::useCloud) {
            if (cb.onConsent) cb.onConsent();
          } else if (cb.onConsentNotNow) {
            cb.onConsentNotNow();
          }
        },
        this);
    column_->addWidget(consent_);
    return;
  }
  if (v.checking) {
    column_->addWidget(new FirstRunCheckingLine(this));
    return;
  }
  // The only tool is already in use and needs no sign-in, so there is nothing to offer and the
  // column stays empty. With two tools, the active one becomes a plain name below and the other
  // gets a button. A pending sign-in turns the active tool's name back into a button.
  if (v.tools.size() == 1 && v.active && v.tools.front() == v.activeType && !v.signIn) return;
  auto* tools = new QHBoxLayout;
  tools->setSpacing(8);
  for (ProviderType tool : v.tools) {
    if (v.active && tool == v.activeType && !v.signIn) {
      auto* name = new QLabel(QString::fromStdString(FirstRunDoors::toolName(tool)), this);
      ViewStyle::tint(name, ViewStyle::secondaryText(palette()));
      tools->addWidget(name);
    } else {
      tools->addWidget(
          doorButton(QString::fromStdString(FirstRunDoors::useButtonTitle(tool)), this, [cb = callbacks_.onUse, tool] {
            if (cb) cb(tool);
          }));
    }
  }
  tools->addStretch(1);
  column_->addLayout(tools);
  if (v.signIn) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* signIn = FirstRunStyle::smallButton("Sign in\u2026", this, true);
    // The type is captured by value because `v` refers to the stored values, which a later set may
    // replace before the click.
    connect(signIn, &QPushButton::clicked, this, [cb = callbacks_.onSignIn, type = v.signIn->type] {
      if (cb) cb(type);
    });
    row->addWidget(signIn, 0, Qt::AlignTop);
    row->addWidget(
        FirstRunStyle::caption(
            QString::fromStdString("Opens a tab and runs " + v.signIn->command +
                                   ". When it finishes, click Check connection on the status bar\u2019s chip."),
            this),
        1);
    column_->addLayout(row);
  }
}

// --- key door

std::string KeyDoorControls::consentMessage(KeyDoorState::Provider provider) {
  // A provider other than openAI gets the anthropic message.
  return CloudConsentAlertPlan::footerMessage(
      provider == KeyDoorState::Provider::openAI ? ProviderType::openAI : ProviderType::anthropic, std::nullopt);
}

// The key state lives outside this widget: `get` reads it and `set` writes it. Both must be usable
// from the start, since the constructor ends with a sync that already calls `get`. Apart from the
// consent block, the widgets made here last as long as the controls and are only shown or hidden,
// which lets the field keep its cursor between refreshes.
KeyDoorControls::KeyDoorControls(Binding state, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), callbacks_(std::move(callbacks)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);

  line_ = new QWidget(this);
  auto* row = new QHBoxLayout(line_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  picker_ = new QWidget(line_);
  picker_->setAccessibleName("Provider");
  auto* segments = new QHBoxLayout(picker_);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  openAI_ = FirstRunStyle::smallButton("OpenAI", picker_);
  claude_ = FirstRunStyle::smallButton("Claude", picker_);
  for (QPushButton* b : {openAI_, claude_}) {
    // A checkable button flips itself on a click and the two are not in an exclusive group, so it
    // is sync that keeps exactly the chosen provider checked.
    b->setCheckable(true);
    segments->addWidget(b);
  }
  connect(openAI_, &QPushButton::clicked, this, [this] { pick(KeyDoorState::Provider::openAI); });
  connect(claude_, &QPushButton::clicked, this, [this] { pick(KeyDoorState::Provider::claude); });
  row->addWidget(picker_);
  field_ = new QLineEdit(line_);
  field_->setEchoMode(QLineEdit::Password);
  field_->setAccessibleName("API key");
  field_->installEventFilter(this);
  // textEdited fires for the user's edits but not for setText, so sync can write the field without
  // coming back here.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
  row->addWidget(field_, 1);
  spinner_ = firstRunSpinner(line_);
  row->addWidget(spinner_);
  save_ = FirstRunStyle::smallButton("Save key & check", line_);
  connect(save_, &QPushButton::clicked, this, [this] {
    if (state_.get().canSave() && callbacks_.onSave) callbacks_.onSave();
  });
  row->addWidget(save_);
  column_->addWidget(line_);

  checking_ = new FirstRunCheckingLine(this);
  column_->addWidget(checking_);
  caption_ = FirstRunStyle::caption({}, this);
  column_->addWidget(caption_);
  sync();
}

// Tries the edit on a copy and writes it back only if the state accepted a change. No sync follows
// the write here, so refreshing the other widgets is left to the code behind `set`.
void KeyDoorControls::typed(const QString& text) {
  KeyDoorState next = state_.get();
  next.userTyped(text.toStdString());
  if (next == state_.get()) return sync();  // ignored: the field shows the state again
  state_.set(std::move(next));
}

// Clicking OpenAI while it is already chosen unchecks the button although the provider stays the
// same; the closing sync checks it again.
void KeyDoorControls::pick(KeyDoorState::Provider provider) {
  KeyDoorState next = state_.get();
  next.selectProvider(provider);
  state_.set(std::move(next));
  sync();  // an unchanged state still puts the segments right
}

// Makes the widgets match the bound state and never writes to that state, so it can be called at
// any time and repeatedly.
void KeyDoorControls::sync() {
  using Step = KeyDoorState::Step;
  const KeyDoorState& s = state_.get();
  const bool saving = s.step.is<Step::Saving>();
  // The input line shows while a key can be entered and while it is being saved. In the other
  // steps, such as Consent and Checking, it is hidden. Saving also disables the line and swaps the
  // provider buttons for the spinner.
  const bool showsLine = s.step.is<Step::Idle>() || s.step.is<Step::KeychainFailed>() || s.step.is<Step::NoModel>() ||
                         s.step.is<Step::SwitchedAway>() || saving;
  const bool consent = s.step.is<Step::Consent>();

  line_->setVisible(showsLine);
  line_->setEnabled(!saving);
  picker_->setVisible(!saving);
  {
    // setChecked emits toggled, which is held back here because the change comes from the state
    // and not from the user.
    const QSignalBlocker a(openAI_), b(claude_);
    openAI_->setChecked(s.provider == KeyDoorState::Provider::openAI);
    claude_->setChecked(s.provider == KeyDoorState::Provider::claude);
  }
  {
    const QSignalBlocker block(field_);
    const QString text = QString::fromStdString(s.field.text);
    // setText moves the cursor to the end and drops the undo history, so it runs only when the
    // texts differ. After an ordinary keystroke they already match and the cursor stays in place.
    if (field_->text() != text) field_->setText(text);
  }
  field_->setPlaceholderText(QString::fromStdString(KeyDoorState::keyHint(s.provider)));
  spinner_->setVisible(saving);
  const bool canSave = s.canSave();
  save_->setEnabled(canSave);
  FirstRunStyle::setProminent(save_, canSave);
  checking_->setVisible(s.step.is<Step::Checking>());

  // The block is created on entering consent, or when the provider no longer matches the one its
  // message was written for. Further syncs with the same provider keep the existing block.
  // Position 0 puts it above the hidden input line.
  if (consent && (!consent_ || consentFor_ != s.provider)) {
    if (consent_) consent_->deleteLater();
    consent_ = new FirstRunConsentBlock(
        consentMessage(s.provider), std::nullopt, true,
        [cb = callbacks_.onConsent](CloudConsentAlertPlan::Action a) {
          if (cb) cb(a);
        },
        this);
    consentFor_ = s.provider;
    column_->insertWidget(0, consent_);
  } else if (!consent && consent_) {
    // deleteLater waits for the event loop, so the block is hidden at once. Clearing both fields
    // lets the next consent step build a fresh one.
    consent_->hide();
    consent_->deleteLater();
    consent_ = nullptr;
    consentFor_.reset();
  }

  if (const auto caption = s.caption()) {
    caption_->setText(QString::fromStdString(caption->text));
    ViewStyle::tint(caption_,
                    caption->isWarning ? WarningCaption::color(palette()) : ViewStyle::secondaryText(palette()));
    caption_->show();
  } else {
    caption_->hide();
  }
}

void KeyDoorControls::focusKeyField() {
  // isVisible is false while the line is hidden or the window is not shown yet, and the call then
  // does nothing. Call it after the sheet is on screen.
  if (field_->isVisible()) field_->setFocus(Qt::OtherFocusReason);
}

void KeyDoorControls::releaseKeyField() {
  if (field_->hasFocus()) field_->clearFocus();
}

bool KeyDoorControls::keyFieldHasFocus() const { return field_->hasFocus(); }

// Installed on the key field by the constructor, so it sees events before the field does. Return
// and the keypad's Enter are consumed even when saving is not allowed; focus changes are only
// reported and still reach the field.
bool KeyDoorControls::eventFilter(QObject* watched, QEvent* event) {
  // Return in the field saves when it may and goes no further: the sheet's
  // exits and consent blocks never see it.
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (state_.get().canSave() && callbacks_.onSave) callbacks_.onSave();
      return true;
    }
  }
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
      callbacks_.onFocusChanged)
    callbacks_.onFocusChanged(event->type() == QEvent::FocusIn);
  return QWidget::eventFilter(watched, event);
}

// --- local door

LocalDoorControls::LocalDoorControls(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(6);
}

// Progress is left out of the comparison. While a download runs, its ticks only move the bar: from
// 0.25 to 0.26 the value goes from 250 to 260. Rebuilding on each tick would replace the Cancel
// button, possibly between the press and the release of a click. The values are stored either way,
// so a later rebuild starts from the latest progress.
void LocalDoorControls::set(const Values& values) {
  if (values_ && values_->state == values.state && values_->active == values.active &&
      values_->downloadBlocked == values.downloadBlocked) {
    values_ = values;
    if (progress_) progress_->setValue(static_cast<int>(values.progress.value_or(0) * 1000));
    return;
  }
  values_ = values;
  rebuild();
}

// Builds the column for the current state from the stored values, so set must have stored them
// first. The pointers are reset along with the column because resizeEvent and set use them later
// and would otherwise reach widgets that are due for deletion.
void LocalDoorControls::rebuild() {
  clearLayout(column_);
  failureBox_ = nullptr;
  failureButtons_.clear();
  progress_ = nullptr;
  const Values& v = *values_;
  // Adds a left-aligned button bound to onPrimary and returns it, so that a state can still adjust
  // it, as the download offer does.
  auto primary = [this](const char* title) {
    auto* row = new QHBoxLayout;
    QPushButton* button = doorButton(title, this, callbacks_.onPrimary);
    row->addWidget(button);
    row->addStretch(1);
    column_->addLayout(row);
    return button;
  };
  auto link = [this](const QString& title) {
    auto* button = FirstRunStyle::linkButton(title, this);
    connect(button, &QPushButton::clicked, this, [open = callbacks_.openLink] {
      if (open) open(FirstRunDoors::ollamaDownloadURL);
    });
    return button;
  };
  // Exactly one handler runs, chosen by the state's type. A new state needs a handler here, or the
  // visit does not compile.
  std::visit(Overload{
                 [&](const LocalDoorState::Reuse& r) {
                   // Without a chat model the door asks for one even when it is active. With 3
                   // models it offers "Use Ollama" if inactive and no button at all if active.
                   if (r.chatModels <= 0)
                     primary("Pick a model");
                   else if (!v.active)
                     primary("Use Ollama");
                 },
                 [&](const LocalDoorState::Failed& f) {
                   failureBox_ = new QWidget(this);
                   // Its row never widens the card: past the card's width it stacks.
                   failureBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                   for (Action action : CatalogRowPresentation::actions(f.kind)) {
                     QWidget* control = nullptr;
                     // The action is copied because the button outlives this pass of the loop.
                     auto report = [cb = callbacks_.onFailureAction, action] {
                       if (cb) cb(action);
                     };
                     switch (action) {
                       case Action::retry: control = doorButton("Retry", failureBox_, report); break;
                       // This one opens the download page through openLink and does not go through
                       // onFailureAction.
                       case Action::updateOllama: control = link("Update Ollama"); break;
                       case Action::downloadManagedEngine:
                         control = doorButton("Download Korvex\u2019s managed engine", failureBox_, report);
                         // No release of the managed engine is pinned, so none may be downloaded.
                         control->setEnabled(false);
                         control->setToolTip("This copy pins no checksum for the managed engine\u2019s release, so it "
                                             "can\u2019t download it");
                         break;
                       case Action::useCloudKey: control = doorButton("Use a key instead", failureBox_, report); break;
                     }
                     // link creates its button under this widget. Moving it into the box makes the
                     // box its owner, so clearing the column removes it together with the others.
                     control->setParent(failureBox_);
                     failureButtons_.push_back(control);
                   }
                   column_->addWidget(failureBox_);
                   arrangeFailureButtons();
                 },
                 [&](const LocalDoorState::Detecting&) {
                   auto* row = new QHBoxLayout;
                   row->addWidget(firstRunSpinner(this));
                   row->addStretch(1);
                   column_->addLayout(row);
                 },
                 [&](const LocalDoorState::StartInstalled&) { primary("Start local AI"); },
                 [&](const LocalDoorState::OfferDownload&) {
                   QPushButton* offer = primary("Download & set up");
                   if (!v.downloadBlocked) return;
                   const QString reason = QString::fromStdString(*v.downloadBlocked);
                   offer->setEnabled(false);
                   offer->setToolTip(reason);
                   offer->setAccessibleDescription(reason);
                   // The same reason also appears as text, since a tooltip needs the pointer to
                   // rest on the button.
                   auto* why = FirstRunStyle::caption(reason, this);
                   why->setWordWrap(true);
                   column_->addWidget(why);
                   // The reason sends the user to their own Ollama: its link and re-check stay at hand.
                   ownOllamaRow();
                 },
                 [&](const LocalDoorState::BringYourOwn&) { ownOllamaRow(); },
                 [&](const LocalDoorState::Downloading&) {
                   progress_ = new QProgressBar(this);
                   // A fraction of 0.425 becomes 425, so the bar moves in tenths of a percent.
                   // Missing progress shows as 0.
                   progress_->setRange(0, 1000);
                   progress_->setTextVisible(false);
                   progress_->setAccessibleName("Download progress");
                   progress_->setValue(static_cast<int>(v.progress.value_or(0) * 1000));
                   column_->addWidget(progress_);
                   auto* cancel = FirstRunStyle::linkButton("Cancel", this);
                   connect(cancel, &QPushButton::clicked, this, [cb = callbacks_.onCancel] {
                     if (cb) cb();
                   });
                   column_->addWidget(cancel, 0, Qt::AlignLeft);
                 },
             },
             v.state.value);
}

// The way to a server of the user's own: the download page and a re-check.
void LocalDoorControls::ownOllamaRow() {
  // Shared by the blocked download offer and the BringYourOwn state, and called during a rebuild,
  // so the row lands below whatever the column already holds.
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* page = FirstRunStyle::linkButton(QString("Install Ollama from ") + ollamaDomain, this);
  connect(page, &QPushButton::clicked, this, [open = callbacks_.openLink] {
    if (open) open(FirstRunDoors::ollamaDownloadURL);
  });
  row->addWidget(page);
  auto* recheck = doorButton("Re-check", this, callbacks_.onRecheck);
  recheck->setFont(ViewStyle::captionFont());
  row->addWidget(recheck);
  row->addStretch(1);
  column_->addLayout(row);
}

// One row while it fits the width the door gives, else a column.
void LocalDoorControls::arrangeFailureButtons() {
  // resizeEvent calls this in every state, and only a failure has a box.
  if (!failureBox_) return;
  int rowWidth = 0;
  for (QWidget* b : failureButtons_) rowWidth += b->sizeHint().width();
  // Counts the gaps between buttons: widths of 100, 120 and 80 give 300 plus 2 gaps of 12, so 324.
  // The lower bound of 0 keeps an empty list from giving a negative width. The 12 must match the
  // row spacing set below.
  rowWidth += 12 * std::max<int>(0, static_cast<int>(failureButtons_.size()) - 1);
  // The fallback serves a widget that has no width yet. Its 24 equals the card's two side margins
  // of 12, and its 32 the indent of the controls.
  const int available = width() > 0 ? width() : FirstRunSheetLayout::width - 48 - 24 - 32;
  const bool stack = rowWidth > available;
  // Resizing calls this often, so an arrangement that still fits is kept. The layout check matters
  // on the first pass after a rebuild, when stacked_ may hold the value of an earlier box.
  if (failureBox_->layout() && stack == stacked_) return;
  stacked_ = stack;
  // A widget takes a new layout only once the old one is gone, so the old one is deleted before
  // its replacement is created.
  if (QLayout* old = failureBox_->layout()) {
    // The items are ours once taken; deleting one leaves its button alone.
    while (QLayoutItem* item = old->takeAt(0)) delete item;
    delete old;
  }
  // The casts give both branches a common type, which pointers to the two derived classes do not
  // have.
  QBoxLayout* box = stack ? static_cast<QBoxLayout*>(new QVBoxLayout(failureBox_))
                          : static_cast<QBoxLayout*>(new QHBoxLayout(failureBox_));
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(stack ? 6 : 12);
  for (QWidget* b : failureButtons_) box->addWidget(b, 0, Qt::AlignLeft);
  if (!stack) box->addStretch(1);
}

void LocalDoorControls::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeFailureButtons();
}

// --- placeholder

FirstRunSubscriptionPlaceholder::FirstRunSubscriptionPlaceholder(QWidget* parent) : QFrame(parent) {
  firstRunDoorBox(this);
  // The invisible card sets the height: a subscription door with one tool.
  auto* ghostControls = new SubscriptionDoorControls({}, nullptr);
  // One tool with active false gets past the early return in rebuild, so the ghost holds a real
  // button and has the height of a door that offers one tool. The callbacks are empty because
  // nobody can click it.
  ghostControls->set(
      {{ProviderType::claudeCodeCLI}, ProviderType::ollama, false, std::nullopt, false, std::nullopt, false});
  auto* ghost = new FirstRunDoorCard(ghostControls, this);
  ghost->set({{FirstRunDoors::Door::Subscription{{ProviderType::claudeCodeCLI}}}, true, false},
             FirstRunDoors::subscriptionSentence, false);
  ghost->setStyleSheet("QFrame#firstRunDoor { border: none; background: transparent; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ghost);
  // Laid out but not drawn: it keeps its size while hidden from sight.
  QSizePolicy keep = ghost->sizePolicy();
  // Must be set for the hide below to leave the ghost's space in the layout.
  keep.setRetainSizeWhenHidden(true);
  ghost->setSizePolicy(keep);
  ghost->hide();

  auto* over = new QWidget(this);
  auto* row = new QHBoxLayout(over);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  row->addWidget(firstRunSpinner(over));
  auto* text = FirstRunStyle::caption("Looking for Claude Code and Codex\u2026", over);
  text->setWordWrap(false);
  row->addWidget(text);
  row->addStretch(1);
  over->setAccessibleName(text->text());
  // The caption sits over the reserved space, at its top.
  over->setGeometry(0, 0, FirstRunSheetLayout::width - 48, over->sizeHint().height());
  over->raise();
  setMinimumHeight(ghost->sizeHint().height());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The taller of the two decides: a ghost of 90 and a caption row of 34 give 90. The height is
  // fixed here and does not follow later changes of the contents.
  setFixedHeight(std::max(ghost->sizeHint().height(), over->sizeHint().height()));
}

}  // namespace korvex
