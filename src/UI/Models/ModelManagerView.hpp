#pragma once
// The sheet of the local model server's models: the catalog's models that
// suit this computer, the installed ones (the active one marked, embeddings-
// only and unvetted ones captioned), switching to one, deleting one after a
// confirmation, and downloading one by name with the server's progress.
// When the server does not answer, or is too old, a failure panel with ways
// out stands in for the lists. Server calls run off the main thread; their
// answers come back to the sheet while it lives.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LLM/Clients/OllamaClient.hpp"
#include "LLM/Engines/RecommendedModels.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace korvex {

namespace ModelManagerPresentation {
std::string contextString(int contextWindow);
std::set<std::string> curatedTags(const std::vector<RecommendedModel>& catalog);
bool isVettedInstall(const std::string& name, const std::set<std::string>& curated);
// The field's caption; none for an empty field or an exact curated tag.
std::optional<std::string> pullInputCaption(std::string_view input, const std::set<std::string>& curated);
bool pullInputIsPullable(std::string_view input);
bool pullInputIsUnvetted(std::string_view input, const std::set<std::string>& curated);
std::optional<double> pullFraction(const OllamaPullProgress& progress);
}  // namespace ModelManagerPresentation

class ModelManagerView : public QDialog {
 public:
  struct Services {
    // Blocking, off the main thread: whether the server answers and its version.
    std::function<std::pair<bool, std::optional<std::string>>()> probe;
    // On the main thread: the installed names (published by the caller too).
    std::function<void(std::function<void(std::vector<std::string>)>)> refreshModels;
    std::function<AsyncStream<OllamaPullProgress>(std::string)> pull;
    std::function<void(const std::string&)> deleteModel;  // blocking; throws
    std::function<void(const std::string& providerType, const std::string& model)> switchTo;
    std::function<std::pair<std::string, std::string>()> active;  // provider type, model
    std::function<void()> showOnboarding;
    std::function<void(const std::string&)> openLink;
    std::string minimumVersion;
    std::vector<RecommendedModel> catalog;
    std::int64_t ramBytes = 0;
  };
  enum class Content { failure, loading, list };

  explicit ModelManagerView(Services services, QWidget* parent = nullptr);

  void refresh();
  void pull(std::optional<std::string> tag);
  void requestDelete(const std::string& name);
  void confirmDelete(bool remove);
  void sync();

  Content content() const;
  const std::vector<std::string>& models() const { return models_; }
  const std::vector<ModelRow>& rows() const { return rows_; }
  bool pulling() const { return pulling_; }
  const std::optional<std::string>& pullStatus() const { return pullStatus_; }
  QLineEdit* pullField() const { return pullField_; }
  QPushButton* pullButton() const { return pullButton_; }
  QListWidget* list() const { return list_; }
  QLabel* failureTitle() const { return failureTitle_; }
  QLabel* captionLabel() const { return caption_; }
  QMessageBox* deleteAlert() const { return alert_; }

 private:
  bool isActive(const std::string& name) const;
  void use(const std::string& name);
  void activateRow(int row);
  void rebuildList();
  void rebuildFailureActions();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  Services s_;
  std::set<std::string> curated_;
  std::vector<std::string> models_;
  std::vector<ModelRow> rows_;
  bool loading_ = true;
  bool reachable_ = true;
  std::string engineVersion_;
  std::optional<std::string> pullStatus_;
  std::optional<double> pullFraction_;
  bool pulling_ = false;
  std::optional<std::string> pendingDelete_;
  // What Return and Delete on each list row do: a model name, or nothing.
  struct RowTarget {
    std::string use;        // the model "Use" switches to ("" for none)
    std::string get;        // the catalog tag "Get" pulls ("" for none)
    std::string installed;  // an installed model's name ("" for catalog rows)
  };
  std::vector<RowTarget> targets_;

  QStackedWidget* stack_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* failureTitle_ = nullptr;
  QLabel* failureText_ = nullptr;
  QWidget* failureActions_ = nullptr;
  QLineEdit* pullField_ = nullptr;
  QPushButton* pullButton_ = nullptr;
  QLabel* caption_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* done_ = nullptr;
  QMessageBox* alert_ = nullptr;
};

}  // namespace korvex
