/*
 * Runs the settings window: four tabs and a footer around one form object. Signals carry an edit
 * from a control into the form, and sync() goes the other way, filling the controls from the form
 * with their signals blocked so that a refresh does not count as an edit. Shell, theme, font size
 * and the security switches wait for saveSettings(), while preferences, host profiles, the policy
 * pack and the cloud context level are written without Apply. hydrate() reloads the form at
 * construction and on each show, and failed writes end up as text in the footer.
 */
#include "UI/Settings/SettingsView.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "App/Safety/SafetySettings.hpp"
#include "Configuration/AppDefaults.hpp"
#include "Security/SecretRedactor.hpp"
#include "UI/Settings/SettingsParts.hpp"
#include "UI/Settings/SettingsWindowSizing.hpp"
#include "UI/Settings/TerminalServiceSections.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The text is always read as rich text, so callers can use markup for code and italics. A literal
// ampersand or angle bracket in a caption therefore has to be escaped.
QLabel* caption(const QString& text, QWidget* parent, bool small = false) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  if (small) label->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

using SettingsParts::settingsSection;
using SettingsParts::toggle;

// The button shows a glyph alone, so the accessible name is the only text a screen reader gets.
// StrongFocus lets a click take the focus as well as Tab.
QToolButton* iconButton(const char* symbol, const QString& name, const QString& help, QWidget* parent) {
  auto* button = new QToolButton(parent);
  ViewStyle::setSymbol(button, symbol);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::StrongFocus);
  button->setAccessibleName(name);
  button->setToolTip(help);
  return button;
}

// Shows symbol and title together, while the accessible name holds the bare title, without the
// symbol's glyph.
QPushButton* borderless(const char* symbol, const QString& title, QWidget* parent) {
  auto* button = new QPushButton(parent);
  ViewStyle::setSymbolAndTitle(button, symbol, title);
  button->setFlat(true);
  button->setAccessibleName(title);
  return button;
}

// The object name matters beyond styling: syncHostRows() and syncPackEditor() find their fields
// again through findChild with exactly this name, so a rename has to be made in both places.
QLineEdit* field(const QString& objectName, const QString& placeholder, const QString& name, QWidget* parent) {
  auto* line = new QLineEdit(parent);
  line->setObjectName(objectName);
  line->setPlaceholderText(placeholder);
  line->setAccessibleName(name);
  return line;
}

// A widget whose column has no margins of its own.
QVBoxLayout* bareColumn(QWidget* widget) {
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  return column;
}

// The accessible name is set here because the visible caption beside a picker is a separate label
// that is not tied to it as a buddy.
QComboBox* picker(const QString& name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setAccessibleName(name);
  return combo;
}

// A page in a vertical scroll view that takes no focus of its own.
QScrollArea* scrolled(QWidget* page) {
  // The area takes ownership of the page. A resizable widget follows the width of the viewport, so
  // the captions wrap to it and the horizontal bar can stay off.
  auto* area = new QScrollArea;
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return area;
}

// Clears a layout whose widgets may be the sender of the signal being handled.
void clearLater(QLayout* layout) {
  // takeAt() hands the layout item to the caller, hence the delete at the end of each turn. The
  // widget itself must outlive the current signal, so it is only hidden now, which takes it off
  // the screen at once, and destroyed when control is back in the event loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

void setComboIndex(QComboBox* combo, int index) {
  if (combo->currentIndex() != index) combo->setCurrentIndex(index);
}

// Writing text that is already there would still move the cursor to the end and drop the
// selection. A sync can run in the middle of typing, for example when a keystroke's save fails, so
// equal text is left untouched.
void setLineText(QLineEdit* line, const std::string& text) {
  const QString wanted = QString::fromStdString(text);
  if (line->text() != wanted) line->setText(wanted);
}

// The order is the row order of the host floor picker, and the picker's index is used directly to
// read this array. Personal is left out, since a host profile offers only floors above it.
constexpr std::array<SafetyProfile, 3> kHostFloors = {SafetyProfile::work, SafetyProfile::production,
                                                      SafetyProfile::lockedDown};
// Must keep the same order as the three texts added to the picker in buildPrivacyTab(): index 0 is
// commands and output, 1 is commands only, 2 is off.
constexpr std::array<CloudContextLevel, 3> kCloudLevels = {CloudContextLevel::commandsAndOutput,
                                                           CloudContextLevel::commandsOnly, CloudContextLevel::off};

// Personal reads as "No floor" inside a pack because the pack editor stores that choice as an
// empty floor, not as a profile.
QString floorName(SafetyProfile profile, bool inPack) {
  switch (profile) {
    case SafetyProfile::personal: return inPack ? "No floor" : "Personal";
    case SafetyProfile::work: return "Work";
    case SafetyProfile::production: return "Production";
    case SafetyProfile::lockedDown: return "Locked Down";
  }
  // Reached only by a value outside the enum's named cases; the switch has no default, so a
  // compiler can still warn about a case that was added and not named here.
  return "Work";
}

QString tintName(HostTint tint) {
  switch (tint) {
    case HostTint::red: return "Red";
    case HostTint::orange: return "Orange";
    case HostTint::amber: return "Amber";
    case HostTint::purple: return "Purple";
    case HostTint::blue: return "Blue";
    case HostTint::gray: return "Gray";
  }
  return "Red";
}

// Gives Apply's warning and the failures from reportWrite() the same wording.
std::string writeFailure(const fs::IoError& error) { return "Your settings couldn\u2019t be saved: " + error.message; }

}  // namespace

// The pages have to be built before hydrate() at the end, which fills their controls through
// sync().
SettingsView::SettingsView(Services services, QWidget* parent) : QWidget(parent), s_(std::move(services)) {
  setWindowTitle("Settings");
  setAccessibleName("Settings");
  setFixedWidth(SettingsWindowSizing::width);
  setMinimumHeight(SettingsWindowSizing::minimumHeight);
  resize(SettingsWindowSizing::width, SettingsWindowSizing::idealHeight);
  // Read before the tabs exist. The form holds the tab to show, and the sync() inside hydrate()
  // makes it the current one.
  form_.selectedTab = SettingsForm::initialTab(s_.defaults);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  tabs_->setAccessibleName("Settings tabs");
  aiPage_ = new QWidget;
  auto* aiColumn = new QVBoxLayout(aiPage_);
  aiColumn->setContentsMargins(20, 20, 20, 20);
  aiColumn->addWidget(caption("AI settings aren\u2019t available in this window yet. Choose AI \u25b8 Set Up AI\u2026 "
                              "to pick how AI runs.",
                              aiPage_));
  aiColumn->addStretch();
  tabs_->addTab(aiPage_, "AI");
  tabs_->addTab(scrolled(buildTerminalTab()), "Terminal");
  tabs_->addTab(scrolled(buildSecurityTab()), "Security");
  tabs_->addTab(scrolled(buildPrivacyTab()), "Privacy");
  column->addWidget(tabs_, 1);
  column->addWidget(ViewStyle::separatorLine(this));
  column->addWidget(buildFooter());
  // Connected after the pages are added: the first addTab makes that page current and emits, which
  // would otherwise replace the remembered tab with the AI tab. The index is looked up in
  // allCases, so the tabs must be added in that order. It is -1 when no tab is current.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(settings_tab::allCases.size())) return;
    form_.selectedTab = settings_tab::allCases[static_cast<std::size_t>(index)];
    reportPreference(SettingsForm::rememberTab(s_.defaults, form_.selectedTab));
  });
  hydrate();
}

SettingsView::~SettingsView() = default;

// Replaces the page at index 0. Removing the current tab makes a neighbour current, and with
// signals on that neighbour would be remembered as the user's choice. removeTab() does not delete
// the page, so the old one is disposed of here, and the selection is put back if it was on this
// tab.
void SettingsView::setAITab(QWidget* content) {
  const bool current = tabs_->currentIndex() == 0;
  const QSignalBlocker block(tabs_);
  tabs_->removeTab(0);
  aiPage_->deleteLater();
  aiPage_ = content;
  tabs_->insertTab(0, content, "AI");
  if (current) tabs_->setCurrentIndex(0);
}

void SettingsView::setTerminalServices(QWidget* sections) {
  // Only sections of this type can report a failed preference; other widgets are inserted without
  // the hook. The callback holds a QPointer because it is kept by another object and may be called
  // after this view is gone.
  if (auto* services = dynamic_cast<TerminalServiceSections*>(sections))
    services->onPreferenceNotSaved = [self = QPointer<SettingsView>(this)](const std::string& why) {
      if (self) self->reportPreference(why);
    };
  // The column ends with a stretch, so count() - 1 is the position just before it. With five items
  // the stretch is at index 4, and the sections take index 4 and push it to 5.
  terminalColumn_->insertWidget(terminalColumn_->count() - 1, sections);  // above the closing stretch
  // The restore switch is the last control buildTerminalTab() creates, so the new controls come
  // right after it for the Tab key instead of after the footer.
  SettingsParts::placeInFocusChainAfter(sections, restoreSession_);
}

// --- Terminal

QWidget* SettingsView::buildTerminalTab() {
  // Builds the controls without values; fillChoices() and sync() supply those later. The page has
  // no parent here, since the scroll area adopts it.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(16);
  column->addWidget(
      caption("Shell, theme, and font size wait for Apply. Session and update preferences apply immediately.", page));

  auto* shellSection = settingsSection(column, page, "Shell");
  auto* shellRow = new QHBoxLayout;
  shellRow->addWidget(new QLabel("Default Shell", page));
  shell_ = picker("Default Shell", page);
  shell_->setToolTip("Select the shell to use for executing commands.");
  shell_->setMaximumWidth(420 - 100);
  shellRow->addWidget(shell_, 1);
  shellRow->addStretch();
  shellSection->addLayout(shellRow);
  // Only stages the choice. The handler copies whatever text is current, so code that clears or
  // refills the picker must block its signals, or the staged shell turns into an empty string.
  connect(shell_, &QComboBox::currentIndexChanged, this,
          [this](int) { form_.selectedShell = shell_->currentText().toStdString(); });

  auto* inputSection = settingsSection(column, page, "Input");
  suggestions_ = toggle("Suggest from your history as you type", "", page);
  inputSection->addWidget(suggestions_);
  inputSection->addWidget(caption("Dimmed inline completions drawn from your own past commands and requests. Press "
                                  "the right arrow to accept one. Matching happens entirely on this computer "
                                  "\u2014 nothing is sent anywhere.",
                                  page));
  // The hook runs after the write, and also when the write failed, since the new value still holds
  // in memory.
  connect(suggestions_, &QCheckBox::toggled, this, [this](bool on) {
    reportPreference(s_.defaults.trySet(DefaultsKeys::autosuggestEnabled, AppDefaults::Value(on)));
    if (s_.suggestionsSettingChanged) s_.suggestionsSettingChanged();
  });

  auto* appearance = settingsSection(column, page, "Appearance");
  auto* themeRow = new QHBoxLayout;
  themeRow->addWidget(new QLabel("Theme", page));
  theme_ = picker("Theme", page);
  theme_->setToolTip("Select the color theme for the terminal.");
  themeRow->addWidget(theme_, 1);
  themeRow->addStretch();
  appearance->addLayout(themeRow);
  // Stages the theme by its text, with the same need for blocked signals during a refill as the
  // shell picker.
  connect(theme_, &QComboBox::currentIndexChanged, this,
          [this](int) { form_.selectedTheme = theme_->currentText().toStdString(); });

  auto* fontRow = new QHBoxLayout;
  auto* fontHolder = new QWidget(page);
  fontHolder->setMaximumWidth(420);
  fontHolder->setToolTip("Adjust the font size for the terminal text.");
  fontHolder->setLayout(fontRow);
  fontRow->setContentsMargins(0, 0, 0, 0);
  fontRow->addWidget(new QLabel("Font Size", fontHolder));
  fontRow->addWidget(new QLabel("8", fontHolder));
  fontSize_ = new QSlider(Qt::Horizontal, fontHolder);
  // The limits come from the form, but the 8 and 24 shown at the ends of the slider are fixed
  // text. Change them together with the limits.
  fontSize_->setRange(static_cast<int>(SettingsForm::minimumFontSize), static_cast<int>(SettingsForm::maximumFontSize));
  fontSize_->setSingleStep(1);
  fontSize_->setPageStep(1);
  fontSize_->setAccessibleName("Font Size");
  fontRow->addWidget(fontSize_, 1);
  fontRow->addWidget(new QLabel("24", fontHolder));
  fontReadout_ = new QLabel(fontHolder);
  fontReadout_->setFont(ViewStyle::captionFont(1, true));
  fontReadout_->setFixedWidth(40);
  fontReadout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ViewStyle::setTextColour(fontReadout_, ViewStyle::secondaryText(fontReadout_->palette()));
  fontRow->addWidget(fontReadout_);
  appearance->addWidget(fontHolder);
  // The sync() refreshes the point readout beside the slider. It sets the slider too, but with its
  // signals blocked, so this handler is not entered again.
  connect(fontSize_, &QSlider::valueChanged, this, [this](int points) {
    form_.fontSize = points;
    sync();
  });

  auto* session = settingsSection(column, page, "Session");
  restoreSession_ = toggle("Restore last session on launch",
                           "Reopen your tabs, splits, and directories when Korvex launches.", page);
  session->addWidget(restoreSession_);
  // Written at once and never staged in the form, which is why sync() reads this switch back from
  // the defaults.
  connect(restoreSession_, &QCheckBox::toggled, this, [this](bool on) {
    reportPreference(s_.defaults.trySet(DefaultsKeys::restoreLastSession, AppDefaults::Value(on)));
  });
  column->addStretch();
  // Kept so that setTerminalServices() can insert its sections after the page is built.
  terminalColumn_ = column;
  return page;
}

// --- Security

QWidget* SettingsView::buildSecurityTab() {
  // Lays out the fixed parts of the page. The host rows and the pack editor depend on data, so
  // only their empty layouts are made here, for syncHostRows() and syncPackEditor() to fill.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);

  auto* execution = settingsSection(column, page, "Command Execution");
  enforce_ = toggle("Enforce Security Restrictions", "Enable checks for potentially dangerous commands.", page);
  dryRun_ = toggle("Start in Dry Run Mode", "If enabled, commands will be displayed but not executed by default.",
                   page);
  execution->addWidget(enforce_);
  execution->addWidget(dryRun_);
  auto* risk = settingsSection(column, page, "Risk Handling (when restrictions enforced)");
  confirmHighRisk_ = toggle("Confirm High-Risk Commands",
                            "Require user confirmation before executing high-risk commands (like sudo, rm).", page);
  allowCritical_ = toggle("Allow Critical Commands (with confirmation)",
                          "Allow execution of critical commands (like rm -rf /) ONLY after explicit confirmation. "
                          "EXTREMELY DANGEROUS.",
                          page);
  risk->addWidget(confirmHighRisk_);
  risk->addWidget(allowCritical_);
  // Pairs each switch with the form field it edits, so one handler serves all four. A sync()
  // follows each change because the risk switches are enabled or greyed out by the state of the
  // others.
  for (const auto& entry : std::initializer_list<std::pair<QCheckBox*, bool SettingsForm::*>>{
           {enforce_, &SettingsForm::enforceSecurityRestrictions},
           {dryRun_, &SettingsForm::startInDryRunMode},
           {confirmHighRisk_, &SettingsForm::confirmHighRiskCommands},
           {allowCritical_, &SettingsForm::allowCriticalCommands}}) {
    connect(entry.first, &QCheckBox::toggled, this, [this, field = entry.second](bool on) {
      form_.*field = on;
      sync();
    });
  }
  // Host profiles are staged with the switches: a pattern half typed never
  // reaches the gate.
  column->addWidget(caption("The toggles above wait for Apply. Host profile and policy pack changes apply "
                            "immediately.",
                            page, true));

  auto* hosts = settingsSection(column, page, "Per-host SSH profiles");
  hosts->addWidget(caption("Turn a pane red and raise its safety floor whenever you SSH to a matching host \u2014 "
                           "e.g. <code>prod-*</code> \u2192 Production. The floor only ever <i>tightens</i> the "
                           "gate, and lifts when the SSH session ends.",
                           page, true));
  // Holds one widget per profile and nothing else. syncHostRows() relies on this when it takes the
  // item at position i for profile i.
  hostRows_ = new QVBoxLayout;
  hostRows_->setSpacing(6);
  hosts->addLayout(hostRows_);
  auto* hostButtons = new QHBoxLayout;
  auto* addProfile = borderless("plus", "Add profile", page);
  auto* addTemplate = borderless("wand.and.stars", "Add prod-* template", page);
  addTemplate->setToolTip("Insert a ready-made prod-* \u2192 Production (red) profile you can tune.");
  hostButtons->addWidget(addProfile);
  hostButtons->addWidget(addTemplate);
  hostButtons->addStretch();
  hosts->addLayout(hostButtons);
  connect(addProfile, &QPushButton::clicked, this, [this] {
    // The new row starts with an empty pattern, the Production floor and a red tint. The longer
    // list makes the sync() below rebuild the rows, which is how the new one appears.
    form_.hostProfiles.push_back({"", SafetyProfile::production, HostTint::red, ""});
    storeHostProfiles();
    sync();
  });
  connect(addTemplate, &QPushButton::clicked, this, [this] {
    // Appends a copy of the ready-made profile, so editing the new row leaves the template as it
    // was. Each click adds another row, duplicates included.
    form_.hostProfiles.push_back(HostSafetyProfile::recommendedProduction);
    storeHostProfiles();
    sync();
  });

  auto* pack = settingsSection(column, page, "Policy pack");
  pack->addWidget(caption("Import a team policy pack to add a safety floor, per-host rules, and custom deny/ask "
                          "patterns. A pack can only ever <i>tighten</i> your gate.",
                          page, true));
  auto* packButtons = new QHBoxLayout;
  auto* importPack = borderless("square.and.arrow.down", "Import a pack\u2026", page);
  newPack_ = borderless("plus", "New pack", page);
  newPack_->setToolTip("Author a new policy pack");
  packButtons->addWidget(importPack);
  packButtons->addWidget(newPack_);
  packButtons->addStretch();
  pack->addLayout(packButtons);
  packArea_ = new QVBoxLayout;
  pack->addLayout(packArea_);
  connect(importPack, &QPushButton::clicked, this, [this] {
    QPointer<SettingsView> self(this);
    // The panel answers through a callback, and the window may be closed and destroyed by then, so
    // the view is held weakly and tested first.
    s_.safety.presentImportPolicyPackPanel([self] {
      if (!self) return;
      self->form_.packDraft = self->s_.safety.activePolicyPack();
      // Forgetting the shown rule count forces a fresh editor even if the imported pack has as
      // many rules as the one before it, say three and three.
      self->packRulesShown_.reset();
      self->reportWrite(self->s_.safety.lastSaveError());
      self->sync();
    });
  });
  connect(newPack_, &QPushButton::clicked, this, [this] {
    // A pack is created and saved in one step, with no rules yet. The button is hidden while a
    // draft exists, so it cannot replace a pack that is being edited.
    PolicyPack fresh;
    fresh.schemaVersion = 1;
    fresh.name = "My Policy";
    form_.packDraft = std::move(fresh);
    storeDraft();
    sync();
  });
  column->addStretch();
  return page;
}

// Brings the rows in line with the form in two steps: rebuild all of them if their number is
// wrong, then fill each with its profile's values. Leaving the widgets alone when only values
// changed keeps the focus and cursor of the field being typed in.
void SettingsView::syncHostRows() {
  auto& profiles = form_.hostProfiles;
  // Compares counts, not contents. With two profiles, removing the first leaves 1 against 2 shown,
  // so both rows go and one new row is built with index 0. After hydrate() the shown count is the
  // largest size_t, which matches no real list.
  if (hostRowsShown_ != profiles.size()) {
    // The trash button whose click led here sits in one of these rows, so they must not be deleted
    // on the spot.
    clearLater(hostRows_);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      auto* row = new QWidget;
      auto* lines = bareColumn(row);
      auto* first = new QHBoxLayout;
      // The object names repeat from row to row. That works because the lookup below searches
      // inside one row at a time.
      auto* pattern = field("pattern", "host pattern (e.g. prod-*)", "Host pattern", row);
      auto* remove = iconButton("trash", "Remove host profile", "Remove this profile", row);
      first->addWidget(pattern, 1);
      first->addWidget(remove);
      auto* second = new QHBoxLayout;
      auto* floor = picker("Floor", row);
      floor->setObjectName("floor");
      for (SafetyProfile p : kHostFloors) floor->addItem(floorName(p, false));
      auto* tint = picker("Tint", row);
      tint->setObjectName("tint");
      for (HostTint t : kAllHostTints) tint->addItem(tintName(t));
      auto* label = field("label", "label", "Label", row);
      label->setMaximumWidth(120);
      second->addWidget(new QLabel("Floor", row));
      second->addWidget(floor);
      second->addWidget(new QLabel("Tint", row));
      second->addWidget(tint);
      second->addWidget(label);
      second->addStretch();
      lines->addLayout(first);
      lines->addLayout(second);
      hostRows_->addWidget(row);
      // A widget made without a parent starts hidden, also when it joins a page that is already on
      // screen.
      row->show();
      // Each binding checks its row still exists: the list may have shrunk.
      auto entry = [this, i]() -> HostSafetyProfile* {
        // Looked up again at each use and not kept as a pointer, because adding or removing a
        // profile can move the vector's elements.
        return i < form_.hostProfiles.size() ? &form_.hostProfiles[i] : nullptr;
      };
      // Every change of an entry is stored at once, keystroke by keystroke.
      connect(pattern, &QLineEdit::textEdited, this, [this, entry](const QString& t) {
        // textEdited fires for the user's typing and not for setText, so filling the field from
        // the form does not store it again. The comma keeps both the assignment and the save under
        // the same null check.
        if (auto* e = entry()) e->pattern = t.toStdString(), storeHostProfiles();
      });
      connect(label, &QLineEdit::textEdited, this, [this, entry](const QString& t) {
        if (auto* e = entry()) e->label = t.toStdString(), storeHostProfiles();
      });
      for (QLineEdit* text : {pattern, label})
        connect(text, &QLineEdit::returnPressed, this, [this] { storeHostProfiles(); });
      connect(floor, &QComboBox::currentIndexChanged, this, [this, entry](int index) {
        // The index is -1 when the picker has no current row, which must not reach the array.
        if (auto* e = entry(); e && index >= 0)
          e->floor = kHostFloors[static_cast<std::size_t>(index)], storeHostProfiles();
      });
      connect(tint, &QComboBox::currentIndexChanged, this, [this, entry](int index) {
        if (auto* e = entry(); e && index >= 0)
          e->tint = kAllHostTints[static_cast<std::size_t>(index)], storeHostProfiles();
      });
      // The position captured at build time stays right because a removal changes the count, and
      // the sync() that follows rebuilds the rows with new positions.
      connect(remove, &QToolButton::clicked, this, [this, i] {
        if (i >= form_.hostProfiles.size()) return;
        form_.hostProfiles.erase(form_.hostProfiles.begin() + static_cast<std::ptrdiff_t>(i));
        storeHostProfiles();
        sync();
      });
    }
    hostRowsShown_ = profiles.size();
  }
  // Bounded by both the rows and the profiles, so neither list is read past its end should they
  // differ.
  for (int i = 0; i < hostRows_->count() && static_cast<std::size_t>(i) < profiles.size(); ++i) {
    QWidget* row = hostRows_->itemAt(i)->widget();
    const HostSafetyProfile& p = profiles[static_cast<std::size_t>(i)];
    auto* pattern = row->findChild<QLineEdit*>("pattern");
    auto* label = row->findChild<QLineEdit*>("label");
    auto* floor = row->findChild<QComboBox*>("floor");
    auto* tint = row->findChild<QComboBox*>("tint");
    // The pickers emit for changes made by code as well. Without the blockers, showing a profile
    // would store it again, and a failed save would call sync() from inside sync().
    const QSignalBlocker b1(pattern), b2(label), b3(floor), b4(tint);
    setLineText(pattern, p.pattern);
    setLineText(label, p.label);
    // Only the display falls back to the first row: the entry keeps its stored floor until the
    // picker is changed.
    const auto floorAt = std::find(kHostFloors.begin(), kHostFloors.end(), p.floor);
    // A stored floor of Personal (hand-edited) shows as the lowest offered.
    setComboIndex(floor, floorAt == kHostFloors.end() ? 0 : static_cast<int>(floorAt - kHostFloors.begin()));
    setComboIndex(
        tint, static_cast<int>(std::find(kAllHostTints.begin(), kAllHostTints.end(), p.tint) - kAllHostTints.begin()));
  }
}

// The whole on-screen list; blank rows stay on screen and out of the record.
void SettingsView::storeHostProfiles() { reportWrite(s_.safety.setHostProfiles(form_.hostProfiles)); }

// Saves the whole draft, so text typed elsewhere in the editor but not yet confirmed goes along.
// Typing a new name and then switching the force toggle stores both. Does nothing without a draft.
void SettingsView::storeDraft() {
  if (form_.packDraft) reportWrite(s_.safety.savePolicyPack(*form_.packDraft));
}

// Works like the host rows: the editor is rebuilt when its shape is wrong and refilled when only
// values changed. The draft in the form is the source for both.
void SettingsView::syncPackEditor() {
  newPack_->setVisible(!form_.packDraft);
  // An empty optional means there is no pack, while 0 means a pack without rules, which still gets
  // an editor with its name, floor and Add rule button.
  const std::optional<std::size_t> rules = form_.packDraft ? std::optional<std::size_t>(form_.packDraft->rules.size())
                                                           : std::nullopt;
  // Rebuilds if there is no editor yet or the rule count changed, for instance from 2 to 3.
  // Without a pack it clears the area and returns, so the code after this block can count on both
  // a draft and an editor.
  if (!packEditor_ || packRulesShown_ != rules || !rules) {
    clearLater(packArea_);
    // The old editor is only queued for deletion, so the pointer is dropped now and not left to
    // dangle.
    packEditor_ = nullptr;
    packRulesShown_ = rules;
    if (!rules) return;
    packEditor_ = new QWidget;
    auto* column = bareColumn(packEditor_);
    auto* head = new QHBoxLayout;
    auto* name = field("packName", "Pack name", "Pack name", packEditor_);
    auto* remove = iconButton("trash", "Remove policy pack", "Remove this pack", packEditor_);
    auto* exportPack = iconButton("square.and.arrow.up", "Export policy pack", "Export this pack to share",
                                  packEditor_);
    head->addWidget(name, 1);
    head->addWidget(remove);
    head->addWidget(exportPack);
    column->addLayout(head);
    auto* second = new QHBoxLayout;
    auto* floor = picker("Floor", packEditor_);
    floor->setObjectName("packFloor");
    for (SafetyProfile p : kAllSafetyProfiles) floor->addItem(floorName(p, true));
    auto* force = toggle("Force enforcement on", "", packEditor_);
    force->setObjectName("packForce");
    second->addWidget(new QLabel("Floor", packEditor_));
    second->addWidget(floor);
    second->addWidget(force);
    second->addStretch();
    column->addLayout(second);
    column->addWidget(caption("Rules", packEditor_, true));
    // Unlike the host fields, typing here changes only the draft. It is saved on Return or
    // together with the next change that calls storeDraft().
    connect(name, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (form_.packDraft) form_.packDraft->name = t.toStdString();
    });
    connect(name, &QLineEdit::returnPressed, this, [this] { storeDraft(); });
    connect(remove, &QToolButton::clicked, this, [this] {
      // The draft goes first, because reportWrite() may call sync() itself on a failure, and that
      // sync should already find no pack to show.
      form_.packDraft.reset();
      reportWrite(s_.safety.removePolicyPack());
      sync();
    });
    connect(exportPack, &QToolButton::clicked, this, [this] {
      QPointer<SettingsView> self(this);
      // The outcome arrives by callback, possibly after the window is gone, and is shown in the
      // footer as a status.
      s_.safety.exportPolicyPack([self](const PolicyPackExportOutcome& outcome) {
        if (self) self->presentActionStatus(ActionStatus::policyPackExport(outcome));
      });
    });
    connect(floor, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (!form_.packDraft || index < 0) return;
      const SafetyProfile chosen = kAllSafetyProfiles[static_cast<std::size_t>(index)];
      // The Personal row, shown as "No floor", is stored as an empty optional. The filling code
      // below maps it back with value_or.
      form_.packDraft->floor = chosen == SafetyProfile::personal ? std::nullopt : std::optional(chosen);
      storeDraft();
    });
    connect(force, &QCheckBox::toggled, this, [this](bool on) {
      if (!form_.packDraft) return;
      form_.packDraft->forceEnforcement = on;
      storeDraft();
    });
    for (std::size_t i = 0; i < *rules; ++i) {
      // Finds the rule by position at the moment of use and gives null if the pack was removed or
      // has fewer rules by now.
      auto rule = [this, i]() -> PolicyRule* {
        return form_.packDraft && i < form_.packDraft->rules.size() ? &form_.packDraft->rules[i] : nullptr;
      };
      auto* row = new QHBoxLayout;
      // The position is part of the object name, such as rulePattern0 and rulePattern1, since all
      // the rules' fields share one parent and must be told apart by findChild.
      auto* pattern = field("rulePattern" + QString::number(i), "pattern (e.g. terraform destroy)", "Rule pattern",
                            packEditor_);
      auto* match = picker("Match type", packEditor_);
      match->setObjectName("ruleMatch" + QString::number(i));
      match->addItems({"contains", "glob"});
      auto* action = picker("Policy action", packEditor_);
      action->setObjectName("ruleAction" + QString::number(i));
      action->addItems({"Ask", "Deny"});
      auto* drop = iconButton("trash", "Remove policy rule", "Remove this rule", packEditor_);
      row->addWidget(pattern, 1);
      row->addWidget(match);
      row->addWidget(action);
      row->addWidget(drop);
      column->addLayout(row);
      auto* message = field("ruleMessage" + QString::number(i), "message shown when it matches", "Rule message",
                            packEditor_);
      column->addWidget(message);
      // Changes the draft alone; the save comes with Return, wired below for both text fields.
      connect(pattern, &QLineEdit::textEdited, this, [rule](const QString& t) {
        if (auto* r = rule()) r->pattern = t.toStdString();
      });
      connect(message, &QLineEdit::textEdited, this, [rule](const QString& t) {
        if (auto* r = rule()) r->message = t.toStdString();
      });
      connect(pattern, &QLineEdit::returnPressed, this, [this] { storeDraft(); });
      connect(message, &QLineEdit::returnPressed, this, [this] { storeDraft(); });
      connect(match, &QComboBox::currentIndexChanged, this, [this, rule](int index) {
        auto* r = rule();
        if (!r || index < 0) return;
        // Row 0 is "contains" and row 1 is "glob", in the order of addItems above. The filling
        // code at the end uses the same mapping, so the three places change together.
        r->match = index == 0 ? PolicyMatchKind::substring : PolicyMatchKind::glob;
        storeDraft();
      });
      connect(action, &QComboBox::currentIndexChanged, this, [this, rule](int index) {
        auto* r = rule();
        if (!r || index < 0) return;
        // Row 0 is Ask and row 1 is Deny, again matching the order of the items and the filling
        // code.
        r->action = index == 0 ? PolicyAction::ask : PolicyAction::deny;
        storeDraft();
      });
      connect(drop, &QToolButton::clicked, this, [this, i] {
        if (!form_.packDraft || i >= form_.packDraft->rules.size()) return;
        // The removal goes to the safety settings by position, and the draft is then replaced by
        // the active pack and not edited in place.
        reportWrite(s_.safety.removePolicyPackRule(static_cast<std::int64_t>(i)));
        // Typing not yet submitted anywhere in the editor goes with the reload.
        form_.packDraft = s_.safety.activePolicyPack();
        sync();
      });
    }
    auto* addRule = borderless("plus", "Add rule", packEditor_);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(addRule);
    addRow->addStretch();
    column->addLayout(addRow);
    // The rule is added to the draft and saved before any text is in it. Unsaved typing survives
    // here, since the draft is not reloaded; the rebuilt editor is filled from it. That rebuild
    // also retires this very button, which is why the old editor is deleted later and not at once.
    connect(addRule, &QPushButton::clicked, this, [this] {
      if (!form_.packDraft) return;
      form_.packDraft->rules.push_back(PolicyRule{});
      storeDraft();
      sync();
    });
    packArea_->addWidget(packEditor_);
    packEditor_->show();
  }
  // Safe to dereference because the missing draft has already returned above.
  const PolicyPack& pack = *form_.packDraft;
  auto* name = packEditor_->findChild<QLineEdit*>("packName");
  auto* floor = packEditor_->findChild<QComboBox*>("packFloor");
  auto* force = packEditor_->findChild<QCheckBox*>("packForce");
  // Setting a picker or the checkbox from code emits as a click would, and their handlers save the
  // pack. The blockers keep a plain refresh from writing.
  const QSignalBlocker b1(name), b2(floor), b3(force);
  setLineText(name, pack.name);
  const SafetyProfile shownFloor = pack.floor.value_or(SafetyProfile::personal);
  setComboIndex(floor, static_cast<int>(std::find(kAllSafetyProfiles.begin(), kAllSafetyProfiles.end(), shownFloor) -
                                        kAllSafetyProfiles.begin()));
  force->setChecked(pack.forceEnforcement);
  // The editor was built for exactly this number of rules, so each lookup by name finds its field.
  for (std::size_t i = 0; i < pack.rules.size(); ++i) {
    const QString n = QString::number(i);
    auto* pattern = packEditor_->findChild<QLineEdit*>("rulePattern" + n);
    auto* message = packEditor_->findChild<QLineEdit*>("ruleMessage" + n);
    auto* match = packEditor_->findChild<QComboBox*>("ruleMatch" + n);
    auto* action = packEditor_->findChild<QComboBox*>("ruleAction" + n);
    const QSignalBlocker r1(pattern), r2(message), r3(match), r4(action);
    setLineText(pattern, pack.rules[i].pattern);
    setLineText(message, pack.rules[i].message);
    setComboIndex(match, pack.rules[i].match == PolicyMatchKind::substring ? 0 : 1);
    setComboIndex(action, pack.rules[i].action == PolicyAction::ask ? 0 : 1);
  }
}

// --- Privacy

QWidget* SettingsView::buildPrivacyTab() {
  // Apart from the context picker, the page is fixed text built once; sync() touches nothing else
  // on it.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(16);
  column->addWidget(caption("Privacy choices apply immediately.", page));

  auto* where = settingsSection(column, page, "Where your data goes");
  struct Row {
    const char* symbol;
    const char* title;
    const char* detail;
  };
  // Each entry gives a symbol, a title and a detail line. The detail passes through caption(), so
  // it is read as rich text, while the title is a plain label.
  for (const Row& r : {Row{"desktopcomputer", "On-device by default",
                           "Local Ollama models run entirely on this computer \u2014 your commands and their output "
                           "never leave it."},
                       Row{"key.fill", "Your keys stay yours",
                           "API keys live only in the Linux keyring. Korvex has no server and no proxy: cloud "
                           "requests go straight from your computer to the provider you chose, on your account."},
                       Row{"cloud", "Always clear when it's cloud",
                           "The status-strip badge shows on-device vs cloud for every request, and you confirm once "
                           "before any cloud use."}}) {
    auto* row = new QHBoxLayout;
    auto* symbol = new QLabel(page);
    ViewStyle::setSymbol(symbol, r.symbol, 16);
    symbol->setFixedWidth(24);
    symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(r.title, page);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    texts->addWidget(title);
    texts->addWidget(caption(r.detail, page, true));
    row->addLayout(texts, 1);
    where->addLayout(row);
  }

  auto* redacted = settingsSection(column, page, "Redacted before any cloud request");
  redacted->addWidget(
      caption("Korvex scrubs obvious secrets from a request before sending it to a cloud model:", page));
  // The list is taken from the redactor's own categories, so a category added there appears here
  // without a change to this page.
  for (std::string_view category : SecretRedactor::categories) {
    auto* row = new QHBoxLayout;
    auto* symbol = new QLabel(page);
    ViewStyle::setSymbol(symbol, "eye.slash", 13);
    row->addWidget(symbol);
    row->addWidget(new QLabel(q(category), page), 1);
    redacted->addLayout(row);
  }

  auto* sees = settingsSection(column, page, "How much the AI sees");
  auto* levelRow = new QHBoxLayout;
  levelRow->addWidget(new QLabel("Session context sent to cloud models", page));
  cloudLevel_ = picker("Session context sent to cloud models", page);
  // The texts must stay in the order of kCloudLevels, because the handler below turns the index
  // straight into a level.
  cloudLevel_->addItems({"Recent commands + output", "Recent commands only", "Nothing"});
  levelRow->addWidget(cloudLevel_);
  levelRow->addStretch();
  sees->addLayout(levelRow);
  sees->addWidget(caption(
      "To help the AI, Korvex can send a few of your recent commands (and their output) as context. This setting "
      "caps what a CLOUD model receives \u2014 local models always get full context, since nothing leaves your "
      "computer. The \u201ceye\u201d chip on the input bar shows the exact bytes sent every time.",
      page));
  connect(cloudLevel_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) setCloudContextLevel(kCloudLevels[static_cast<std::size_t>(index)]);
  });
  column->addStretch();
  return page;
}

// Applies the choice without waiting for Apply. The form is updated first, so that a sync() set
// off by a failed write still shows what the user picked.
void SettingsView::setCloudContextLevel(CloudContextLevel level) {
  form_.cloudContextLevel = level;
  // A configuration with no level counts as commands only. Choosing that level when none is stored
  // therefore writes nothing, while choosing "Nothing" does.
  const auto stored = s_.configuration.getConfiguration().llm.cloudContextLevel.value_or(
      CloudContextLevel::commandsOnly);
  if (stored == level) return;
  reportWrite(s_.safety.setCloudContextLevel(level));
}

// --- Footer

QWidget* SettingsView::buildFooter() {
  // Holds two separate labels: the warning says why Apply was held back, and the status reports
  // the outcome of an action. sync() shows each only while the form has a text for it.
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(16, 10, 16, 12);
  auto* reset = new QPushButton("Reset to Defaults", footer);
  row->addWidget(reset);
  row->addStretch();
  warning_ = new QLabel(footer);
  warning_->setWordWrap(true);
  warning_->setMaximumWidth(480);
  ViewStyle::setTextColour(warning_, WarningCaption::color(warning_->palette()));
  row->addWidget(warning_);
  status_ = new QLabel(footer);
  status_->setWordWrap(true);
  status_->setMaximumWidth(480);
  row->addWidget(status_);
  auto* close = new QPushButton("Close", footer);
  auto* apply = new QPushButton("Apply", footer);
  apply->setDefault(true);
  row->addWidget(close);
  row->addWidget(apply);
  connect(reset, &QPushButton::clicked, this, [this] { requestResetToDefaults(); });
  connect(close, &QPushButton::clicked, this, [this] { this->close(); });
  // The window closes only on a true result, so a failed save, a refusal or a next step stays
  // readable in the footer.
  connect(apply, &QPushButton::clicked, this, [this] {
    if (saveSettings()) this->close();
  });
  return footer;
}

// Writes the staged form and returns whether the window may close. False does not always mean that
// nothing was saved: a refusal from the AI tab and a next step to show both come after a
// successful write.
bool SettingsView::saveSettings() {
  // The record stored now: a connection switched elsewhere while the window
  // was open, and everything the window does not show, stay as they are.
  Configuration record = form_.staged(s_.configuration.getConfiguration());
  // The AI tab stages its part into the same record and may answer with a refusal. The record is
  // still applied, so the changes from the other tabs are not lost with it.
  const auto refused = aiStaging_.stage ? aiStaging_.stage(record) : std::nullopt;
  // A write error is handled before the refusal and hides it, since in that case nothing else can
  // be reported as applied. The older status is cleared so a past success does not stand beside
  // the warning.
  if (auto error = s_.apply(record)) {
    form_.applyBlockedMessage = writeFailure(*error);
    clearActionStatus();
    sync();
    return false;
  }
  if (refused) {
    setApplyBlockedMessage(refused);
    return false;
  }
  // From here on the save went through, so the old warning is dropped before the listeners are
  // told.
  form_.applyBlockedMessage.reset();
  if (s_.applied) s_.applied();
  // The AI tab may return a text about what to do next. It is shown in place of "Applied", and the
  // false result keeps the window open so it can be read.
  const auto nextStep = aiStaging_.applied ? aiStaging_.applied() : std::nullopt;
  presentActionStatus(ActionStatus::success(nextStep.value_or("Applied")));
  return !nextStep;
}

// Asks before resetting. The question is worded from what is at stake: the system prompt, the
// number of stored host profiles and the name of the stored pack, if there is one. The prompt
// comes from the AI tab when that provides it, otherwise from the form.
void SettingsView::requestResetToDefaults() {
  const Configuration stored = s_.configuration.getConfiguration();
  const auto plan = ResetConfirmationPlan::make(
      aiStaging_.systemPrompt ? aiStaging_.systemPrompt() : form_.systemPrompt, stored.security.hostProfiles.size(),
      stored.security.policyPack ? std::optional(stored.security.policyPack->name) : std::nullopt);
  // A second request replaces a question that is still open, so there is at most one that
  // resetConfirmation() can return.
  if (resetBox_) resetBox_->deleteLater();
  resetBox_ = new QMessageBox(QMessageBox::Warning, QString::fromStdString(plan.title),
                              QString::fromStdString(plan.title), QMessageBox::NoButton, this);
  resetBox_->setInformativeText(QString::fromStdString(plan.message));
  auto* cancel = resetBox_->addButton(QMessageBox::Cancel);
  auto* confirm = resetBox_->addButton("Reset", QMessageBox::DestructiveRole);
  // Return cancels, as Escape does.
  resetBox_->setDefaultButton(cancel);
  resetBox_->setEscapeButton(cancel);
  QPointer<QMessageBox> box(resetBox_);
  // The clicked button is compared with Reset, so Cancel, Escape and closing the box all leave the
  // settings alone. The pointer is cleared before the reset runs, and the box is deleted later
  // because it is the sender of this signal.
  connect(resetBox_, &QMessageBox::finished, this, [this, box, confirm](int) {
    const bool reset = box && box->clickedButton() == confirm;
    if (box) box->deleteLater();
    resetBox_ = nullptr;
    if (reset) resetToDefaults();
  });
  // open() returns at once and does not block; the answer comes through the finished handler
  // above.
  resetBox_->open();
}

// Null once the question has been answered.
QMessageBox* SettingsView::resetConfirmation() const { return resetBox_; }

// The security settings are written right away, while the shell, theme and font size are only
// staged and still need Apply. The choices are filled again because their lists depend on the
// shell and theme now selected.
void SettingsView::resetToDefaults() {
  form_.resetToDefaults();
  if (aiStaging_.resetToDefaults) aiStaging_.resetToDefaults();
  fillChoices();
  reportWrite(s_.safety.resetPersistedSecuritySettingsToDefaults());
  sync();
}

// Shows a status now and lets it be taken down later. The second argument is the scheduler that
// present() can use: it receives a delay and a function that clears the status, and runs it
// through the later service. The view is tested both when scheduling and when the delay is over,
// as it may be gone at either point.
void SettingsView::presentActionStatus(ActionStatus status) {
  QPointer<SettingsView> self(this);
  ActionStatusState::present(form_.actionStatus, std::move(status),
                             [self](std::chrono::milliseconds delay, std::function<void()> clear) {
                               if (!self) return;
                               self->s_.later(delay, [self, clear = std::move(clear)] {
                                 if (!self) return;
                                 clear();
                                 self->sync();
                               });
                             });
  sync();
}

// A new warning takes down the current status. Passing no message removes the warning and leaves
// the status as it is.
void SettingsView::setApplyBlockedMessage(std::optional<std::string> message) {
  if (message) clearActionStatus();
  form_.applyBlockedMessage = std::move(message);
  sync();
}

// Leaves the redraw to the caller. The generation goes up with the reset, so the state before it
// can be told from the state after.
void SettingsView::clearActionStatus() {
  form_.actionStatus.current.reset();
  ++form_.actionStatus.generation;
}

// A preference made here is said here when it cannot be written; it holds
// in memory and goes out with the next write.
void SettingsView::reportPreference(const std::optional<std::string>& failure) {
  if (failure) presentActionStatus(ActionStatus::failure(AppDefaults::saveFailureNotice(*failure)));
}

// Returns true when there was no error. A failure calls sync() through the status, so this can
// rebuild rows or the pack editor while one of their own signals is being handled.
bool SettingsView::reportWrite(const std::optional<fs::IoError>& error) {
  if (!error) return true;
  presentActionStatus(ActionStatus::failure(writeFailure(*error)));
  return false;
}

// --- Lifecycle

void SettingsView::hydrate() {
  // Prefers the size the terminal uses now over the stored one, and remembers it so that
  // modelChanged() can tell a later change from this starting value.
  fontSizeSeen_ = s_.terminalFontSize ? s_.terminalFontSize() : s_.configuration.getConfiguration().terminal.fontSize;
  form_.hydrate(s_.configuration.getConfiguration(), fontSizeSeen_);
  // The order matters: the lists are built around the shell and theme just loaded, and the sync()
  // at the end can then select them.
  fillChoices();
  // No list has this size, so the rows are rebuilt even if the number of profiles is unchanged.
  // The pack editor is dropped for the same reason.
  hostRowsShown_ = static_cast<std::size_t>(-1);
  packRulesShown_.reset();
  packEditor_ = nullptr;
  clearLater(packArea_);
  sync();
}

void SettingsView::fillChoices() {
  // A shell or theme outside the fixed lists (fish in /usr/bin) shows as it is.
  const QSignalBlocker b1(shell_), b2(theme_);
  // With signals on, clear() would report an empty current text and the handlers would copy it
  // over the selection that the next line reads.
  shell_->clear();
  for (const auto& choice : SettingsForm::shellChoices(form_.selectedShell))
    shell_->addItem(QString::fromStdString(choice));
  theme_->clear();
  for (const auto& choice : SettingsForm::themeChoices(form_.selectedTheme))
    theme_->addItem(QString::fromStdString(choice));
}

// Remembers the tab itself, because sync() switches tabs with signals blocked and the
// currentChanged handler does not run.
void SettingsView::selectTab(SettingsTab tab) {
  form_.selectedTab = tab;
  reportPreference(SettingsForm::rememberTab(s_.defaults, tab));
  sync();
}

void SettingsView::modelChanged() {
  if (s_.takeRequestedTab)
    if (auto tab = s_.takeRequestedTab()) selectTab(*tab);
  if (s_.terminalFontSize) {
    const double inUse = s_.terminalFontSize();
    // The form follows the terminal only when the terminal's own size moved. With 13 seen and 16
    // staged on the slider, a notice that still reports 13 keeps the 16; one that reports 14
    // replaces it.
    if (inUse != fontSizeSeen_) {
      fontSizeSeen_ = inUse;
      form_.fontSize = inUse;
      sync();
    }
  }
}

void SettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (s_.takeRequestedTab)
    if (auto tab = s_.takeRequestedTab()) selectTab(*tab);
  // Reloads on each show, so values staged earlier and closed without Apply are read afresh from
  // the configuration.
  hydrate();
  sizeWindow();
  // The keyboard starts on the tabs: arrows pick a tab, Tab enters it.
  tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
}

// Places the window on its first show only. Later shows keep the size and position the user gave
// it. Without a screen the available area stays empty, and placed() is told so through the
// optional.
void SettingsView::sizeWindow() {
  if (sized_) return;
  sized_ = true;
  std::optional<QRect> visible;
  if (QScreen* s = screen()) visible = s->availableGeometry();
  const QRect frame = SettingsWindowSizing::placed(
      geometry(), QSize(SettingsWindowSizing::width, SettingsWindowSizing::minimumHeight), visible);
  if (frame != geometry()) setGeometry(frame);
}

void SettingsView::keyPressEvent(QKeyEvent* event) {
  // A line edit emits returnPressed and then lets the key travel on to its parent. Without this
  // test, Return in a rule or host field would also apply everything and close the window.
  const bool inLine = qobject_cast<QLineEdit*>(focusWidget()) != nullptr;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !inLine) {
    if (saveSettings()) close();
    return;
  }
  // Closes without saving what is staged; changes that were written as they were made remain.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Copies the form into the controls and can be called as often as needed. Each group is filled
// under its own signal blockers, without which the handlers would write the values back and call
// sync() again.
void SettingsView::sync() {
  {
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(
        static_cast<int>(std::find(settings_tab::allCases.begin(), settings_tab::allCases.end(), form_.selectedTab) -
                         settings_tab::allCases.begin()));
  }
  {
    const QSignalBlocker b1(shell_), b2(theme_), b3(fontSize_), b4(suggestions_), b5(restoreSession_);
    // setCurrentText() on a picker that is not editable selects a matching item and does nothing
    // if there is none, so fillChoices() must have put the value in the list.
    shell_->setCurrentText(QString::fromStdString(form_.selectedShell));
    theme_->setCurrentText(QString::fromStdString(form_.selectedTheme));
    // The slider takes whole points within its limits. Only the display is adjusted; the form
    // keeps its own value.
    const int points = static_cast<int>(SettingsForm::clampedFontSize(form_.fontSize));
    fontSize_->setValue(points);
    fontSize_->setAccessibleDescription(QString::number(points) + " points");
    fontReadout_->setText(QString::number(points) + " pt");
    // These two switches are not part of the form and come straight from the defaults, counting as
    // on when nothing has been stored.
    suggestions_->setChecked(s_.defaults.boolean(DefaultsKeys::autosuggestEnabled, true));
    restoreSession_->setChecked(s_.defaults.boolean(DefaultsKeys::restoreLastSession, true));
  }
  {
    const QSignalBlocker b1(enforce_), b2(dryRun_), b3(confirmHighRisk_), b4(allowCritical_);
    enforce_->setChecked(form_.enforceSecurityRestrictions);
    dryRun_->setChecked(form_.startInDryRunMode);
    confirmHighRisk_->setChecked(form_.confirmHighRiskCommands);
    allowCritical_->setChecked(form_.allowCriticalCommands);
    // Greying out does not change a switch's value. Critical commands need both switches above
    // them: with restrictions on but confirmation off, the confirm switch is usable and the
    // critical one is not.
    confirmHighRisk_->setEnabled(form_.enforceSecurityRestrictions);
    allowCritical_->setEnabled(form_.enforceSecurityRestrictions && form_.confirmHighRiskCommands);
  }
  syncHostRows();
  syncPackEditor();
  {
    const QSignalBlocker block(cloudLevel_);
    setComboIndex(cloudLevel_,
                  static_cast<int>(std::find(kCloudLevels.begin(), kCloudLevels.end(), form_.cloudContextLevel) -
                                   kCloudLevels.begin()));
  }
  // The label is hidden when there is no message, so its old text can stay in place unseen.
  warning_->setVisible(form_.applyBlockedMessage.has_value());
  if (form_.applyBlockedMessage)
    warning_->setText(ViewStyle::symbolGlyph("exclamationmark.triangle.fill") + " " +
                      QString::fromStdString(*form_.applyBlockedMessage));
  const auto& status = form_.actionStatus.current;
  status_->setVisible(status.has_value());
  if (status) {
    const bool ok = status->kind == ActionStatus::Kind::success;
    status_->setText(ViewStyle::symbolGlyph(ok ? "checkmark.circle.fill" : "exclamationmark.triangle.fill") + " " +
                     QString::fromStdString(status->text));
    // One label serves success and failure, so the colour has to be set again with each status.
    ViewStyle::setTextColour(status_,
                             ok ? ViewStyle::success(status_->palette()) : ViewStyle::failure(status_->palette()));
  }
}

}  // namespace korvex
