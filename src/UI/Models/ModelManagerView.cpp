/*
 * A dialog that lists recommended and installed Ollama models and lets the user switch to,
 * download or delete one. State lives in the view's fields, and sync() redraws the widgets from
 * them after a change. Probing, pulling and deleting run in spawned tasks, which post their
 * results back through qApp and check a guarded pointer there, because the dialog may have closed
 * meanwhile. refresh() reloads the state after a pull or a delete. Each list row has an entry at
 * the same index in targets_, which says what activating or deleting it does.
 */
#include "UI/Models/ModelManagerView.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "LLM/Clients/OllamaModelCatalog.hpp"
#include "LLM/Engines/OllamaLifecycle.hpp"
#include "LLM/Engines/OllamaModelRef.hpp"
#include "Platform/AsyncStream.hpp"
#include "UI/Models/EnginePanelState.hpp"
#include "UI/Style/ViewStyle.hpp"

namespace korvex {

namespace ModelManagerPresentation {

// Whole thousands, rounded down: 999 stays "999", 8192 becomes "8K" and 131072 becomes "131K".
std::string contextString(int contextWindow) {
  return contextWindow < 1000 ? std::to_string(contextWindow) : std::to_string(contextWindow / 1000) + "K";
}

std::set<std::string> curatedTags(const std::vector<RecommendedModel>& catalog) {
  std::set<std::string> out;
  for (const auto& m : catalog) out.insert(m.ollamaTag);
  return out;
}

// A curated tag also covers its variants after a dash: "gemma3:4b" accepts "gemma3:4b-it-qat" but
// not "gemma3:4bx", which a bare prefix test would let through.
bool isVettedInstall(const std::string& name, const std::set<std::string>& curated) {
  return std::any_of(curated.begin(), curated.end(),
                     [&](const std::string& tag) { return name == tag || name.rfind(tag + "-", 0) == 0; });
}

namespace {
std::string_view trimmedInput(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
}  // namespace

bool pullInputIsPullable(std::string_view input) {
  const auto t = trimmedInput(input);
  return !t.empty() && OllamaModelRef::parse(t).has_value();
}

// Curated tags must match exactly here, so a dashed variant that isVettedInstall() accepts still
// counts as unvetted while it is being typed.
bool pullInputIsUnvetted(std::string_view input, const std::set<std::string>& curated) {
  const auto t = trimmedInput(input);
  return pullInputIsPullable(t) && !curated.contains(std::string(t));
}

// Blank input gives no caption, which leaves room for the hint that sync() shows. The name is
// parsed before the curated lookup, so malformed text is reported as invalid rather than as not
// vetted.
std::optional<std::string> pullInputCaption(std::string_view input, const std::set<std::string>& curated) {
  const auto t = trimmedInput(input);
  if (t.empty()) return std::nullopt;
  if (!OllamaModelRef::parse(t)) return "Invalid model name.";
  if (curated.contains(std::string(t))) return std::nullopt;
  return "Not vetted by Korvex — this model's license may not be permissive. Check it before you rely on it.";
}

// No fraction unless both sizes are known; the test for a total below 1 also prevents a division
// by zero. 512 of 2048 gives 0.25, and a completed size above the total is held at 1.
std::optional<double> pullFraction(const OllamaPullProgress& p) {
  if (!p.total || *p.total < 1 || !p.completed) return std::nullopt;
  return std::min(double(*p.completed) / double(*p.total), 1.0);
}

}  // namespace ModelManagerPresentation

namespace P = ModelManagerPresentation;

ModelManagerView::ModelManagerView(Services services, QWidget* parent) : QDialog(parent), s_(std::move(services)) {
  curated_ = P::curatedTags(s_.catalog);
  setWindowTitle("Models");
  setFixedSize(540, 520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  auto* title = new QLabel("Models", this);
  title->setFont(ViewStyle::headlineFont());
  header->addWidget(title);
  header->addStretch();
  done_ = new QPushButton("Done", this);
  // Escape presses Done, so it closes the dialog through accept() rather than through QDialog's
  // usual reject().
  done_->setShortcut(Qt::Key_Escape);
  // In a dialog, Return can press an auto-default button. Turning that off here and on the other
  // buttons keeps Return for the list and the field.
  done_->setAutoDefault(false);
  done_->setAccessibleName("Done");
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  header->addWidget(done_);
  column->addLayout(header);
  column->addWidget(ViewStyle::separatorLine(this));

  stack_ = new QStackedWidget(this);
  // Failure panel.
  auto* failure = new QWidget(stack_);
  auto* failureColumn = new QVBoxLayout(failure);
  failureColumn->setSpacing(10);
  failureColumn->addStretch();
  auto* icon = new QLabel(failure);
  ViewStyle::setSymbol(icon, "exclamationmark.triangle", 40);
  failureColumn->addWidget(icon, 0, Qt::AlignHCenter);
  failureTitle_ = new QLabel(failure);
  QFont headline = font();
  headline.setBold(true);
  failureTitle_->setFont(headline);
  failureColumn->addWidget(failureTitle_, 0, Qt::AlignHCenter);
  failureText_ = new QLabel(failure);
  failureText_->setFont(ViewStyle::captionFont());
  failureText_->setWordWrap(true);
  failureText_->setAlignment(Qt::AlignCenter);
  failureColumn->addWidget(failureText_);
  failureActions_ = new QWidget(failure);
  // The layout belongs to failureActions_ from here on; rebuildFailureActions() fetches it back
  // and casts it to this type.
  new QVBoxLayout(failureActions_);
  failureColumn->addWidget(failureActions_, 0, Qt::AlignHCenter);
  failureColumn->addStretch();
  // The order of adding fixes the page numbers that sync() uses: 0 for failure, 1 for loading, 2
  // for the list.
  stack_->addWidget(failure);
  // Loading.
  auto* loading = new QLabel("Loading models…", stack_);
  loading->setAlignment(Qt::AlignCenter);
  stack_->addWidget(loading);
  // The list: Return uses (or gets) a row's model, Delete deletes an installed one.
  list_ = new QListWidget(stack_);
  list_->setAccessibleName("Models");
  // Lets eventFilter() see Delete and Backspace before the list handles them.
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { activateRow(list_->row(item)); });
  stack_->addWidget(list_);
  column->addWidget(stack_, 1);
  column->addWidget(ViewStyle::separatorLine(this));

  // The download section.
  auto* pullBox = new QVBoxLayout;
  pullBox->setContentsMargins(16, 16, 16, 16);
  pullBox->setSpacing(8);
  auto* pullTitle = new QLabel("Download a model", this);
  pullTitle->setFont(headline);
  pullBox->addWidget(pullTitle);
  auto* pullRow = new QHBoxLayout;
  pullField_ = new QLineEdit(this);
  pullField_->setPlaceholderText("Model name (e.g. gemma3:4b, qwen2.5-coder, phi4-mini)");
  pullField_->setAccessibleName("Model name");
  // Each edit updates the caption and whether Pull is enabled, as both depend on the typed name.
  connect(pullField_, &QLineEdit::textChanged, this, [this] { sync(); });
  pullRow->addWidget(pullField_, 1);
  pullButton_ = new QPushButton("Pull", this);
  pullButton_->setAutoDefault(false);
  pullButton_->setAccessibleName("Pull");
  // No tag means the name is read from the field, and the active model won't be switched
  // afterwards.
  connect(pullButton_, &QPushButton::clicked, this, [this] { pull(std::nullopt); });
  pullRow->addWidget(pullButton_);
  pullBox->addLayout(pullRow);
  caption_ = new QLabel(this);
  caption_->setFont(ViewStyle::captionFont());
  caption_->setWordWrap(true);
  pullBox->addWidget(caption_);
  status_ = new QLabel(this);
  status_->setFont(ViewStyle::captionFont());
  pullBox->addWidget(status_);
  progress_ = new QProgressBar(this);
  // A range of 1000 shows the fraction in tenths of a percent.
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  pullBox->addWidget(progress_);
  column->addLayout(pullBox);
  setTabOrder(list_, pullField_);
  setTabOrder(pullField_, pullButton_);
  setTabOrder(pullButton_, done_);

  // Set before the window shows, so its activation gives the field the keyboard.
  pullField_->setFocus();
  sync();
  refresh();
}

// The provider must match as well, so a model of the same name under another provider isn't marked
// active.
bool ModelManagerView::isActive(const std::string& name) const {
  if (!s_.active) return false;
  const auto [type, model] = s_.active();
  return type == "ollama" && model == name;
}

// Failure is tested before loading, so a retry from the failure panel keeps that panel up until
// the new answer arrives, instead of flashing the loading page.
ModelManagerView::Content ModelManagerView::content() const {
  if (!reachable_ || EnginePanelState::showsUpdateNote(engineVersion_, s_.minimumVersion)) return Content::failure;
  return loading_ ? Content::loading : Content::list;
}

// Works in two stages: the probe runs in a spawned task, then its answer is handled on the
// application's thread, where refreshModels is asked for the installed names. loading_ stays true
// until the last stage that applies has finished.
void ModelManagerView::refresh() {
  loading_ = true;
  sync();
  // Copied so that the task needs nothing from the view, which may be gone when it runs.
  auto probe = s_.probe;
  QPointer<ModelManagerView> self(this);
  tasks::spawn([self, probe] {
    auto answer = probe ? probe() : std::pair<bool, std::optional<std::string>>{false, std::nullopt};
    QMetaObject::invokeMethod(
        qApp,
        [self, answer] {
          if (!self) return;
          self->reachable_ = answer.first;
          // An unreachable server clears the version, so the failure panel speaks of reaching
          // Ollama and not of an old version. A reachable one that gave no version is stored as
          // empty too, which counts as new enough.
          self->engineVersion_ = answer.first ? answer.second.value_or("") : "";
          // Here models_ and rows_ keep their earlier contents; when the server didn't answer, the
          // failure panel covers them.
          if (!answer.first || !self->s_.refreshModels) {
            self->loading_ = false;
            return self->sync();
          }
          // The callback redraws widgets through sync(), so refreshModels must deliver it on the
          // GUI thread. If it never calls back, the loading page stays.
          self->s_.refreshModels([self](std::vector<std::string> names) {
            if (!self) return;
            self->models_ = std::move(names);
            self->rows_ = RecommendedModels::pickerRows(self->s_.ramBytes, self->models_, self->s_.catalog);
            self->loading_ = false;
            self->sync();
          });
        },
        Qt::QueuedConnection);
  });
}

void ModelManagerView::use(const std::string& name) {
  if (s_.switchTo) s_.switchTo("ollama", name);
  accept();
}

// Serves both Return on a row and the row's button. Headings have an empty target and fall through
// without effect, and a Get is ignored while another download runs.
void ModelManagerView::activateRow(int row) {
  if (row < 0 || std::size_t(row) >= targets_.size()) return;
  const auto& t = targets_[std::size_t(row)];
  if (!t.use.empty()) return use(t.use);
  // pull() takes its own copy of the tag; it needs one, because its sync() can rebuild targets_
  // and destroy `t`.
  if (!t.get.empty() && !pulling_) pull(t.get);
}

bool ModelManagerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = list_->currentRow();
    // Rows without an installed name, such as headings and the recommended ones, pass the key on
    // to the list. Returning true for the others stops the list from handling it as well.
    if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && row >= 0 &&
        std::size_t(row) < targets_.size() && !targets_[std::size_t(row)].installed.empty()) {
      requestDelete(targets_[std::size_t(row)].installed);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The download field holds the keyboard first; Shift+Tab goes back to the
// list, where arrows choose a model, Return uses it and Delete removes it.
void ModelManagerView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // After the dialog's own choice of a first focus, which comes later.
  QPointer<QLineEdit> field(pullField_);
  QMetaObject::invokeMethod(
      this,
      [field] {
        if (field) field->setFocus();
      },
      Qt::QueuedConnection);
}

// Used by the Pull button, which passes no tag, and by Get rows, which pass theirs. Progress and
// the outcome come back as queued calls that update the fields and run sync().
void ModelManagerView::pull(std::optional<std::string> tag) {
  const bool fromRow = tag.has_value();
  std::string name = tag ? *tag : pullField_->text().toStdString();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  // Repeats the checks behind the enabled state of the buttons, so one download at most runs at a
  // time whichever way the call came.
  if (name.empty() || !OllamaModelRef::parse(name) || pulling_ || !s_.pull) return;
  // Set before sync(), so that the redraw disables the field, the Pull button and the Get buttons.
  pulling_ = true;
  pullStatus_ = "Starting…";
  pullFraction_.reset();
  sync();
  QPointer<ModelManagerView> self(this);
  auto start = s_.pull;
  // Only a curated model chosen from a row becomes active when it is ready; a typed name is
  // downloaded and nothing more.
  const bool switchAfter = fromRow && curated_.contains(name);
  tasks::spawn([self, start, name, switchAfter] {
    std::optional<std::string> failure;
    try {
      auto stream = start(name);
      // The loop ends when the stream gives no further value. An error thrown by start() or next()
      // lands in the catch below and becomes the "Failed:" status.
      while (auto progress = stream.next()) {
        auto value = *progress;
        QMetaObject::invokeMethod(
            qApp,
            [self, value] {
              if (!self) return;
              self->pullStatus_ = value.status;
              self->pullFraction_ = P::pullFraction(value);
              self->sync();
            },
            Qt::QueuedConnection);
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Queued calls to the same object run in the order they were posted, so this closing step
    // comes after the progress updates and its status isn't overwritten by one of them.
    QMetaObject::invokeMethod(
        qApp,
        [self, failure, name, switchAfter] {
          if (!self) return;
          self->pulling_ = false;
          // The message stays visible through the refresh, until the next pull replaces it.
          self->pullStatus_ = failure ? "Failed: " + *failure : std::string("Done.");
          self->pullFraction_.reset();
          self->refresh();
          if (!failure && switchAfter && self->s_.switchTo) self->s_.switchTo("ollama", name);
        },
        Qt::QueuedConnection);
  });
}

void ModelManagerView::requestDelete(const std::string& name) {
  pendingDelete_ = name;
  if (alert_) return;
  alert_ = new QMessageBox(QMessageBox::Warning, "Delete model?",
                           QString::fromStdString("Delete " + name + "? This removes the model from Ollama."),
                           QMessageBox::NoButton, this);
  auto* remove = alert_->addButton("&Delete", QMessageBox::DestructiveRole);
  auto* cancel = alert_->addButton("Cancel", QMessageBox::RejectRole);
  // Return and Escape both lead to Cancel, so deleting takes a deliberate choice of the other
  // button.
  alert_->setDefaultButton(cancel);
  alert_->setEscapeButton(cancel);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  // The box deletes itself on closing, so alert_ is cleared here to avoid a dangling pointer. The
  // clicked button must be read before that; confirmDelete() then finds no box left to close.
  connect(alert_, &QMessageBox::finished, this, [this, remove] {
    const bool chosen = alert_ && alert_->clickedButton() == remove;
    alert_ = nullptr;
    confirmDelete(chosen);
  });
  alert_->open();
}

void ModelManagerView::confirmDelete(bool remove) {
  auto name = std::move(pendingDelete_);
  // Moving out of an optional leaves it holding a moved-from string, so the reset is what marks
  // that no deletion is pending.
  pendingDelete_.reset();
  if (alert_) {
    auto* shown = alert_;
    alert_ = nullptr;
    // When the call comes while the box is still open, disconnecting first keeps close() from
    // re-entering this method through the finished signal.
    shown->disconnect(this);
    shown->close();
  }
  if (!remove || !name) return;
  QPointer<ModelManagerView> self(this);
  auto erase = s_.deleteModel;
  tasks::spawn([self, erase, name = *name] {
    try {
      if (erase) erase(name);
    } catch (...) {
      // The refresh that follows shows the model still there.
    }
    // Runs whether or not the deletion worked, so the list shows what the server reports and not
    // what was asked for.
    QMetaObject::invokeMethod(
        qApp,
        [self] {
          if (self) self->refresh();
        },
        Qt::QueuedConnection);
  });
}

void ModelManagerView::rebuildFailureActions() {
  // Two causes lead to this panel. The same version test as in content() tells them apart, and its
  // result picks the title, the text and the first button.
  const bool tooOld = EnginePanelState::showsUpdateNote(engineVersion_, s_.minimumVersion);
  failureTitle_->setText(tooOld ? "Your Ollama is too old" : "Ollama isn't reachable");
  failureText_->setText(tooOld ? QString::fromStdString("Korvex needs Ollama " + s_.minimumVersion +
                                                        " or newer. Update it, take Korvex's managed engine, or use a "
                                                        "cloud key.")
                               : QString("Start your local engine, or use a cloud key instead."));
  auto* box = static_cast<QVBoxLayout*>(failureActions_->layout());
  while (auto* item = box->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto add = [&](const char* label, const std::function<void()>& action) {
    auto* b = new QPushButton(label, failureActions_);
    b->setAutoDefault(false);
    // The lambda keeps a copy of the action, since the reference may be to a temporary that is
    // gone once add() returns.
    connect(b, &QPushButton::clicked, this, [action] { action(); });
    box->addWidget(b);
  };
  auto onboarding = [this] {
    if (s_.showOnboarding) s_.showOnboarding();
  };
  if (tooOld) {
    add("Update Ollama", [this] {
      if (s_.openLink) s_.openLink(OllamaLifecycle::downloadPageURL);
    });
    add("Download Korvex's managed engine", onboarding);
  } else {
    add("Retry", [this] { refresh(); });
  }
  add("Use a cloud key instead", onboarding);
  // Every button after the first leads to showOnboarding and is disabled without that hook. The
  // first one, Update Ollama or Retry, doesn't need it.
  for (int i = 0; i < box->count(); ++i)
    if (auto* b = qobject_cast<QPushButton*>(box->itemAt(i)->widget())) b->setEnabled(s_.showOnboarding || i == 0);
}

void ModelManagerView::rebuildList() {
  // clear() loses the current row, so its number is kept and set again at the end. It is restored
  // by position, and not at all if the new list is too short.
  const int current = list_->currentRow();
  QSignalBlocker block(list_);
  list_->clear();
  targets_.clear();
  const QColor secondary = ViewStyle::secondaryText(palette());
  auto header = [&](const QString& text) {
    auto* item = new QListWidgetItem(text, list_);
    QFont f = font();
    f.setBold(true);
    item->setFont(f);
    item->setFlags(Qt::ItemIsEnabled);
    // An empty target keeps targets_ in step with the list's rows; without it, each later row
    // would act on its neighbour's model.
    targets_.push_back({});
  };
  // A row's action is a real button at its trailing end; "Active" only says so.
  auto row = [&](const QString& title, const QString& caption, const QString& action, RowTarget target,
                 bool enabled = true, const QString& why = {}) {
    auto* item = new QListWidgetItem(list_);
    item->setText(title + (caption.isEmpty() ? "" : "\n" + caption));
    item->setData(Qt::AccessibleTextRole, title);
    // Taken before the push, this is the index of both the new target and the item just appended
    // to the list. The button passes it to activateRow().
    const int index = static_cast<int>(targets_.size());
    targets_.push_back(std::move(target));
    if (action.isEmpty()) return;
    auto* corner = new QWidget;
    auto* line = new QHBoxLayout(corner);
    line->setContentsMargins(0, 0, 8, 0);
    line->addStretch(1);
    if (action == "Active") {
      auto* label = new QLabel(action, corner);
      ViewStyle::tint(label, secondary);
      line->addWidget(label, 0, Qt::AlignVCenter);
    } else {
      auto* button = new QPushButton(action, corner);
      button->setAutoDefault(false);
      // Many rows share the same button text, so the accessible name adds the title to tell them
      // apart.
      button->setAccessibleName(action + " " + title.trimmed());
      button->setEnabled(enabled);
      if (!why.isEmpty()) button->setToolTip(why);
      line->addWidget(button, 0, Qt::AlignVCenter);
      connect(button, &QPushButton::clicked, this, [this, index] { activateRow(index); });
    }
    list_->setItemWidget(item, corner);
  };
  if (!rows_.empty()) {
    header("Recommended for your computer");
    for (const auto& r : rows_) {
      const auto& m = r.model;
      QString title = QString::fromStdString(m.displayName) + (r.isRecommended ? "   Recommended" : "");
      QString caption = QString::fromStdString(m.tagline) + "\n" +
                        QLocale().formattedDataSize(m.approxBytes, 1, QLocale::DataSizeTraditionalFormat) + " · " +
                        QString::fromStdString(P::contextString(m.contextWindow)) + " context";
      if (r.mayBeSlow) caption += "\nmay be slow on your computer's RAM";
      // Active is tested before installed, so the model in use never offers Use. Its empty target
      // makes Return do nothing on this row.
      if (isActive(m.ollamaTag))
        row(title, caption, "Active", {});
      else if (r.isInstalled)
        row(title, caption, "Use", {m.ollamaTag, "", ""});
      else
        row(title, caption, "Get", {"", m.ollamaTag, ""}, !pulling_, pulling_ ? "A download is running" : "");
    }
  }
  header("Installed");
  if (models_.empty()) {
    auto* empty = new QListWidgetItem("No models installed yet. Pull one below (e.g. llama3).", list_);
    empty->setForeground(secondary);
    empty->setFlags(Qt::ItemIsEnabled);
    // The placeholder takes up a list row too, so it needs its own empty target.
    targets_.push_back({});
  }
  for (const auto& name : models_) {
    QString caption;
    // The embeddings note takes precedence, so such a model is not also captioned as unvetted.
    if (OllamaModelCatalog::isEmbeddingOnly(name))
      caption = "embeddings only — powers history search, can't chat";
    else if (!P::isVettedInstall(name, curated_))
      caption = "not vetted by Korvex";
    const bool active = isActive(name);
    // An embeddings model can't chat: no Use, and its row is only deleted.
    const bool chats = !OllamaModelCatalog::isEmbeddingOnly(name);
    // A chat model's target has both a use and an installed name, so Return switches to it and
    // Delete removes it. For an embeddings model the use name is empty, which leaves only Delete.
    row(ViewStyle::symbolGlyph(active ? "checkmark" : "circle") + " " + QString::fromStdString(name), caption,
        active  ? "Active"
        : chats ? "Use"
                : "",
        {chats ? name : "", "", name});
  }
  if (current >= 0 && current < list_->count()) list_->setCurrentRow(current);
}

// Redraws everything from the fields and the typed text. Code that changes a field calls this
// afterwards, as the widgets hold no state of their own apart from the input and the list's
// current row.
void ModelManagerView::sync() {
  const Content now = content();
  stack_->setCurrentIndex(now == Content::failure ? 0 : now == Content::loading ? 1 : 2);
  if (now == Content::failure) rebuildFailureActions();
  if (now == Content::list) rebuildList();

  const std::string input = pullField_->text().toStdString();
  {
    // The field's textChanged signal leads back to sync(), so its signals are held while it is
    // changed here.
    QSignalBlocker block(pullField_);
    pullField_->setEnabled(!pulling_);
  }
  pullButton_->setText(pulling_ ? "Pulling…" : "Pull");
  pullButton_->setEnabled(!pulling_ && P::pullInputIsPullable(input));
  if (auto text = P::pullInputCaption(input, curated_)) {
    caption_->setText(QString::fromStdString(*text));
    ViewStyle::tint(caption_, ViewStyle::warning(palette()));
  } else {
    // Reached with blank input, which gets the hint, or with a curated name, which needs no
    // remark.
    caption_->setText(QString::fromStdString(input).trimmed().isEmpty()
                          ? "Any Ollama model works — e.g. gemma3:4b is a fast favorite."
                          : "");
    ViewStyle::tint(caption_, ViewStyle::secondaryText(palette()));
  }
  status_->setVisible(pullStatus_.has_value());
  status_->setText(QString::fromStdString(pullStatus_.value_or("")));
  // The bar needs a known fraction: it is hidden during "Starting…" and after the end, when only
  // the status text shows. A fraction of 0.25 sets it to 250.
  progress_->setVisible(pullStatus_.has_value() && pullFraction_.has_value());
  progress_->setValue(int(pullFraction_.value_or(0) * 1000));
}

}  // namespace korvex
