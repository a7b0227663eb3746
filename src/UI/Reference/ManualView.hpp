#pragma once
// The manual window's content: a sidebar with a search field over the pages
// grouped by category, and the chosen page rendered from its Markdown body.
// The pages are read from the catalogue once, when the view is made. The
// application steers it through a requested page, taken when the view comes
// on screen and whenever the request changes, and a counter that asks for
// the search field's focus.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "UI/Reference/ManualCatalog.hpp"
#include "UI/Reference/ManualMarkdownParser.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvex {

class AppState;

class ManualView : public QWidget {
 public:
  struct Services {
    // Reads and clears the pending page request.
    std::function<std::optional<std::string>()> takeRequestedPage;
    // An outside address the link policy let through.
    std::function<void(const std::string& url)> openLink;
  };

  // Without pages, the binary's own are loaded.
  explicit ManualView(Services services, std::optional<std::vector<ManualPage>> pages = std::nullopt,
                      QWidget* parent = nullptr);
  // The window's content, wired to the application model's requests.
  static ManualView* forApp(AppState& app);

  QSize sizeHint() const override { return {920, 720}; }

  void takeRequestedPage();
  void focusSearch();
  // A link in a page: another page, or an outside address through the link policy.
  void activateLink(const std::string& target);

  const std::vector<ManualPage>& pages() const { return pages_; }
  const std::string& query() const { return query_; }
  const std::optional<std::string>& selection() const { return selection_; }
  // The first result with the selected slug, else the first result.
  const ManualPage* selectedPage() const;
  // Categories in the order of their best-ranked page, each with its pages' slugs.
  std::vector<std::pair<std::string, std::vector<std::string>>> groupedPages() const;

  QLineEdit* searchField() const { return search_; }
  QToolButton* clearButton() const { return clear_; }
  QListWidget* list() const { return list_; }
  // The page's widgets in order (tests read their texts).
  QWidget* pageContent() const { return content_; }
  bool showsEmptyMessage() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Another page asked for by slug: the search is cleared and it is selected.
  void showPage(const std::string& slug);
  void setQuery(const std::string& query);
  void select(const std::optional<std::string>& slug);
  void syncList();
  void syncPage();
  QWidget* block(const ManualMarkdownBlock& block, QWidget* parent);

  Services services_;
  std::vector<ManualPage> pages_;
  std::vector<ManualPage> results_;
  std::string query_;
  std::optional<std::string> selection_;
  std::optional<std::string> shownSlug_;
  int seenFocusRequest_ = 0;

  QLineEdit* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  QListWidget* list_ = nullptr;
  QStackedWidget* detail_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* empty_ = nullptr;
};

}  // namespace korvex
