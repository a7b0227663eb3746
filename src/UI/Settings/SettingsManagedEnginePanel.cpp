/*
 * Shows the set-up state of the managed MLX engine in the settings window and lets the user
 * download it, retry and choose a model. A confirmed download starts the activation, whose
 * callback either switches the engine to the returned port, stages it in the form and opens the
 * picker, or records a failure. sync and syncPicker redraw from the members, so state is changed
 * first and the redraw called after. mlxModelText_ is the selection shared by the picker's rows,
 * combo box and text field. Models are listed on a worker thread and delivered through the GUI
 * event loop.
 */
#include "UI/Settings/SettingsManagedEnginePanel.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

#include "App/Engines/ManagedEngine.hpp"
#include "LLM/Engines/MLXEngineRules.hpp"
#include "LLM/Engines/RecommendedEngine.hpp"
#include "UI/Models/ManagedEnginePresentation.hpp"
#include "UI/Style/ViewStyle.hpp"
#include "UI/Style/WarningCaption.hpp"

namespace korvex {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A missing bundled catalogue gives an empty list, so callers need no separate case for it.
std::vector<RecommendedModel> catalogModels() {
  const auto catalog = RecommendedModels::bundledMLX();
  return catalog ? catalog->models : std::vector<RecommendedModel>{};
}

QLabel* small(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(ViewStyle::captionFont());
  ViewStyle::setTextColour(label, ViewStyle::secondaryText(label->palette()));
  return label;
}

}  // namespace

SettingsManagedEnginePanel::SettingsManagedEnginePanel(Services services, QWidget* parent)
    : QWidget(parent), s_(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  modelRow_ = new QWidget(this);
  auto* modelColumn = new QVBoxLayout(modelRow_);
  modelColumn->setContentsMargins(0, 0, 0, 0);
  modelColumn->setSpacing(4);
  modelColumn->addWidget(small("Model", modelRow_));
  auto* row = new QHBoxLayout;
  model_ = new QLabel(modelRow_);
  model_->setFont(ViewStyle::monospacedCaption());
  model_->setAccessibleName("MLX model");
  row->addWidget(model_, 1);
  auto* choose = new QPushButton("Choose model\u2026", modelRow_);
  choose->setAccessibleName("Choose model\u2026");
  connect(choose, &QPushButton::clicked, this, [this] { chooseModel(); });
  row->addWidget(choose);
  modelColumn->addLayout(row);
  column->addWidget(modelRow_);

  auto* activityRow = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setFixedWidth(80);
  progress_->setTextVisible(false);
  progress_->setAccessibleName("MLX set-up progress");
  activityRow->addWidget(progress_);
  activity_ = small("", this);
  activity_->setAccessibleName("MLX set-up");
  activityRow->addWidget(activity_, 1);
  column->addLayout(activityRow);

  failure_ = new QLabel(this);
  failure_->setWordWrap(true);
  failure_->setAccessibleName("MLX set-up failure");
  ViewStyle::setTextColour(failure_, WarningCaption::color(failure_->palette()));
  column->addWidget(failure_);
  actionsRow_ = new QWidget(this);
  actions_ = new QHBoxLayout(actionsRow_);
  actions_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(actionsRow_);
  sync(false);
}

// Lowers the alive_ flag first, so that an activation callback arriving from here on returns
// before it touches a member.
SettingsManagedEnginePanel::~SettingsManagedEnginePanel() {
  *alive_ = false;
  // The picker is a child: it is destroyed after this object's own part, so
  // its destroyed signal must no longer reach this object.
  if (picker_) picker_->disconnect(this);
}

bool SettingsManagedEnginePanel::available() const { return s_.engine && s_.engine(); }

// Blocks in exec until the question is answered. Only the Download button, which Enter also
// presses as the default, starts the activation; Not now and Escape go straight on to the sync.
void SettingsManagedEnginePanel::askToDownload() {
  mlxFailure_.reset();
  QMessageBox box(QMessageBox::NoIcon, ManagedEngineTexts::confirmTitle,
                  q(mlxDownloadConfirmMessage(physicalMemoryBytes(), catalogModels(), RecommendedMLXEngine::bundled())),
                  QMessageBox::NoButton, this);
  auto* download = box.addButton("Download", QMessageBox::AcceptRole);
  box.addButton("Not now", QMessageBox::RejectRole);
  box.setDefaultButton(download);
  box.setObjectName("mlx-download-confirm");
  box.exec();
  if (box.clickedButton() == download) startMLXActivation();
  sync(modelRow_->isVisible());
}

void SettingsManagedEnginePanel::startMLXActivation() {
  ManagedEngine* engine = s_.engine ? s_.engine() : nullptr;
  if (!engine) return;
  mlxFailure_.reset();
  engine->clearMLXEngineInstallFailureKind();
  activating_ = true;
  // The callback holds a weak reference to alive_ besides this, so it can tell that the panel went
  // away during set-up. It also asks s_.engine for the engine again and does not rely on the
  // pointer fetched before the start.
  engine->installMLXEngineThenSpawn([this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::uint16_t> port) {
    if (auto a = alive.lock(); !a || !*a) return;
    activating_ = false;
    ManagedEngine* engine = s_.engine ? s_.engine() : nullptr;
    if (!engine) return;
    // No port means set-up failed. If the engine names no kind, downloadFailed stands in, so there
    // is still a failure for sync to show.
    if (!port) {
      mlxFailure_ = engine->mlxEngineInstallFailureKind().value_or(CatalogFailureKind::downloadFailed);
      sync(modelRow_->isVisible());
      return;
    }
    // The port is staged in the form before the picker opens, because loadMLXModels asks the form
    // for its address when it starts the listing.
    const std::string model = s_.activeModel ? s_.activeModel() : "";
    engine->switchToMLX(*port, model);
    if (form_.stageOnEngine) form_.stageOnEngine(*port, model);
    sync(true);
    openPicker();
  });
  sync(modelRow_->isVisible());
}

// Emptying the text lets loadMLXModels fill in an initial selection. The activation opens the
// picker without this step, so text left from before is kept there.
void SettingsManagedEnginePanel::chooseModel() {
  mlxModelText_.clear();
  openPicker();
}

// A null engine counts as no progress and no phase, which leaves mlxFailure_ to decide. The
// resolved surface has a single kind, so the progress row and the failure row are not shown
// together.
void SettingsManagedEnginePanel::sync(bool showModelRow) {
  ManagedEngine* engine = s_.engine ? s_.engine() : nullptr;
  modelRow_->setVisible(showModelRow);
  const std::string model = form_.modelIdentifier ? form_.modelIdentifier() : "";
  model_->setText(model.empty() ? "\u2014" : q(model));
  const auto surface = MLXActivitySurface::resolve(engine ? engine->mlxBootstrapProgress() : std::nullopt,
                                                   engine ? engine->mlxSetupPhase() : std::nullopt, mlxFailure_);
  using Kind = MLXActivitySurface::Kind;
  progress_->setVisible(surface.kind == Kind::progress || surface.kind == Kind::phase);
  activity_->setVisible(surface.kind == Kind::progress || surface.kind == Kind::phase);
  if (surface.kind == Kind::progress) {
    progress_->setRange(0, 100);
    progress_->setValue(std::clamp(surface.percent, 0, 100));
  } else {
    // A range of 0 to 0 makes Qt draw a busy bar, as a phase has no percentage to show.
    progress_->setRange(0, 0);
  }
  activity_->setText(q(surface.text));
  failure_->setVisible(surface.kind == Kind::failure);
  actionsRow_->setVisible(surface.kind == Kind::failure);
  if (surface.kind == Kind::failure) {
    std::string text = ViewStyle::symbolGlyph("exclamationmark.triangle").toStdString() + " " + surface.text;
    if (engine && engine->mlxPreflightRefusal()) text += " " + *engine->mlxPreflightRefusal();
    failure_->setText(q(text));
    // Old buttons are removed before new ones are added, or each failure sync would append another
    // set. The trailing stretch has no widget, and deleting its null pointer does nothing.
    while (auto* item = actions_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (auto action : surface.actions) {
      auto* button = new QPushButton(q(MLXActivitySurface::actionTitle(action)), actionsRow_);
      button->setAccessibleName(button->text());
      if (action == CatalogRowAction::updateOllama) button->setFlat(true);
      connect(button, &QPushButton::clicked, this, [this, action] { runAction(int(action)); });
      actions_->addWidget(button);
    }
    actions_->addStretch(1);
  }
  // With neither a model row nor a surface to show, the whole panel hides and takes no room.
  setVisible(showModelRow || surface.kind != Kind::nothing);
}

// retry and downloadManagedEngine share one path: the failure is cleared and the question asked
// again, so neither downloads without a confirmation.
void SettingsManagedEnginePanel::runAction(int raw) {
  switch (CatalogRowAction(raw)) {
    case CatalogRowAction::retry:
    case CatalogRowAction::downloadManagedEngine:
      mlxFailure_.reset();
      sync(modelRow_->isVisible());
      askToDownload();
      break;
    case CatalogRowAction::updateOllama:
      if (s_.openURL) s_.openURL(ManagedEngineTexts::updateOllamaURL);
      break;
    case CatalogRowAction::useCloudKey:
      if (s_.useCloudKey) s_.useCloudKey();
      break;
  }
}

void SettingsManagedEnginePanel::openPicker() {
  if (picker_) picker_->close();
  picker_ = new QDialog(this);
  picker_->setAttribute(Qt::WA_DeleteOnClose);
  picker_->setObjectName("mlx-model-picker");
  picker_->setWindowTitle(ManagedEngineTexts::pickerTitle);
  picker_->setFixedWidth(460);
  connect(picker_, &QObject::destroyed, this, [this] { picker_ = nullptr; });
  // Fills the dialog at once with what an earlier load left; it is rebuilt when the new listing
  // arrives.
  syncPicker();
  picker_->open();
  loadMLXModels();
}

// The form and the catalogue are read here, on the calling thread, and the worker gets copies. The
// lister can then block without freezing the window, but it runs off the GUI thread and must not
// touch widgets.
void SettingsManagedEnginePanel::loadMLXModels() {
  const auto models = catalogModels();
  auto rows = RecommendedModels::pickerRows(physicalMemoryBytes(), {}, models);
  std::vector<std::string> curated;
  curated.reserve(models.size());
  for (const auto& m : models) curated.push_back(m.ollamaTag);
  std::optional<std::string> baseURL;
  if (form_.baseURL)
    if (auto address = form_.baseURL(); !address.empty()) baseURL = address;
  QPointer<SettingsManagedEnginePanel> self(this);
  std::thread([self, lister = s_.listModels, baseURL, rows = std::move(rows), curated = std::move(curated)]() mutable {
    std::vector<std::string> live;
    // An exception leaving the thread's function would end the program. A failed listing counts as
    // an empty one, so the curated ids still reach the merge.
    try {
      if (lister) live = lister(baseURL);
    } catch (...) {
      live.clear();
    }
    // Posting to qApp brings the result back to the GUI thread, where self is tested because the
    // panel may have been destroyed while the listing ran.
    QMetaObject::invokeMethod(
        qApp,
        [self, rows = std::move(rows), curated = std::move(curated), live = std::move(live)] {
          if (!self) return;
          const auto merged = MLXActivationDecisions::mergedModelIDs(curated, live);
          self->mlxRecommendedRows_ = rows;
          self->mlxModels_ = merged;
          // Text entered while the listing ran is kept; only an empty selection gets the initial
          // one.
          if (self->mlxModelText_.empty())
            self->mlxModelText_ = MLXActivationDecisions::initialSelection(rows, curated, merged);
          self->syncPicker();
        },
        Qt::QueuedConnection);
  }).detach();
}

void SettingsManagedEnginePanel::syncPicker() {
  if (!picker_) return;
  // The layout goes first, since a widget can hold only one and the new one would be refused, then
  // the direct children, which take their own children along. What the user typed survives in
  // mlxModelText_.
  delete picker_->layout();
  for (auto* child : picker_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  auto* column = new QVBoxLayout(picker_);
  auto* headline = new QLabel(ManagedEngineTexts::pickerTitle, picker_);
  headline->setFont(ViewStyle::headlineFont());
  column->addWidget(headline);
  // Created ahead of the rows because their Use buttons and the combo box capture it, though it is
  // added to the column below them.
  auto* field = new QLineEdit(picker_);
  if (!mlxRecommendedRows_.empty()) {
    auto* heading = new QLabel(ManagedEngineTexts::recommendedHeading, picker_);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    for (const auto& r : mlxRecommendedRows_) {
      auto* line = new QHBoxLayout;
      auto* texts = new QVBoxLayout;
      QString name = q(r.model.displayName);
      if (r.isRecommended) name += "  \u00B7 Recommended";
      auto* title = new QLabel(name, picker_);
      texts->addWidget(title);
      texts->addWidget(small(q(ByteCountFormat::file(r.model.approxBytes) + " \u00B7 " + r.model.license), picker_));
      if (r.mayBeSlow) {
        auto* slow = small(ManagedEngineTexts::mayBeSlow, picker_);
        ViewStyle::setTextColour(slow, WarningCaption::color(slow->palette()));
        texts->addWidget(slow);
      }
      line->addLayout(texts, 1);
      auto* use = new QPushButton("Use", picker_);
      use->setFlat(true);
      // An auto-default button with the focus becomes the dialog's default, and Enter would then
      // press it in place of "Use model".
      use->setAutoDefault(false);
      use->setAccessibleName("Use " + q(r.model.displayName));
      // This only fills in the field; the model is not handed over until "Use model" is pressed.
      // setText fires textChanged, which brings that button's state up to date.
      connect(use, &QPushButton::clicked, picker_, [this, field, tag = r.model.ollamaTag] {
        mlxModelText_ = tag;
        field->setText(q(tag));
      });
      line->addWidget(use);
      column->addLayout(line);
    }
    column->addWidget(ViewStyle::separatorLine(picker_));
  }
  if (!mlxModels_.empty()) {
    auto* combo = new QComboBox(picker_);
    combo->setAccessibleName("Available models");
    combo->addItem("\u2014", QString());
    for (const auto& id : mlxModels_) combo->addItem(q(id), q(id));
    // An id that is not listed, such as one typed by hand, falls back to the dash at index 0.
    // Picking the dash clears the field, as its data is empty.
    const int index = combo->findData(q(mlxModelText_));
    combo->setCurrentIndex(index < 0 ? 0 : index);
    connect(combo, &QComboBox::activated, picker_, [this, combo, field](int i) {
      mlxModelText_ = combo->itemData(i).toString().toStdString();
      field->setText(q(mlxModelText_));
    });
    auto* labelled = new QHBoxLayout;
    labelled->addWidget(new QLabel("Available models", picker_));
    labelled->addWidget(combo, 1);
    column->addLayout(labelled);
  }
  field->setPlaceholderText(ManagedEngineTexts::fieldPlaceholder);
  field->setAccessibleName("Model repository id");
  field->setFont(QFont("monospace"));
  field->setText(q(mlxModelText_));
  column->addWidget(field);
  column->addWidget(
      small(mlxModels_.empty() ? ManagedEngineTexts::unlistedCaption : ManagedEngineTexts::listedCaption, picker_));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton("Cancel", picker_);
  cancel->setAutoDefault(false);
  auto* use = new QPushButton("Use model", picker_);
  use->setDefault(true);
  // Set directly once, because the field received its text before textChanged was connected.
  use->setEnabled(usableModelText(mlxModelText_).has_value());
  connect(field, &QLineEdit::textChanged, picker_, [this, use](const QString& t) {
    mlxModelText_ = t.toStdString();
    use->setEnabled(usableModelText(mlxModelText_).has_value());
  });
  connect(cancel, &QPushButton::clicked, picker_, &QDialog::reject);
  // The text is checked again on the click, and the value usableModelText returns is passed on,
  // not the raw text. The form hears of the model before s_.useModel runs, and the dialog closes
  // last.
  connect(use, &QPushButton::clicked, picker_, [this] {
    const auto model = usableModelText(mlxModelText_);
    if (!model) return;
    if (form_.modelChosen) form_.modelChosen(*model);
    if (s_.useModel) s_.useModel(*model);
    picker_->accept();
  });
  buttons->addWidget(cancel);
  buttons->addWidget(use);
  column->addLayout(buttons);
  field->setFocus();
}

}  // namespace korvex
