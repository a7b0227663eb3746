#pragma once
// The one application-wide list of runbooks, kept in "runbooks.json". Every
// change is published, then the whole list is written at once (atomically,
// 0600, never through a link); a write that fails leaves the change in
// memory only. A file that cannot be read or decoded is set aside before
// anything could write over it. Main thread only.

#include <QObject>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Command/Runbooks/Runbook.hpp"
#include "Platform/FileSystem.hpp"

namespace korvex {

class RunbookStore final : public QObject {
  Q_OBJECT

 public:
  explicit RunbookStore(QObject* parent = nullptr) : QObject(parent) {}

  const std::vector<Runbook>& runbooks() const { return runbooks_; }
  const std::optional<std::filesystem::path>& autosaveURL() const { return autosaveURL_; }
  void setAutosaveURL(std::optional<std::filesystem::path> url) { autosaveURL_ = std::move(url); }

  // A missing or unreadable file reads as an empty list; a file that does not
  // decode throws json::JsonError and leaves the list as it was.
  void load(const std::filesystem::path& from);
  std::optional<fs::IoError> save(const std::filesystem::path& to) const;

  // Start-up: read the file (setting aside one that cannot be read or
  // decoded), save to it from now on, and seed the starter set only when no
  // file was there at all. Answers where a refused file went.
  std::optional<std::filesystem::path> loadAtStartup(const std::filesystem::path& file);

  void add(Runbook runbook);
  void update(Runbook runbook);
  void remove(const Uuid& id);  // the store's delete
  void duplicate(const Uuid& id);
  std::optional<Runbook> runbook(const Uuid& id) const;
  // Why the last change did not reach the disk (it is kept in memory and
  // written with the next change); nothing once a write went through.
  const std::optional<fs::IoError>& saveProblem() const { return saveProblem_; }
  // Writes the list as it stands in memory again, after a failed write.
  void saveAgain() { changed(); }

 signals:
  void runbooksChanged();

 private:
  void changed();
  std::vector<Runbook> runbooks_;
  std::optional<std::filesystem::path> autosaveURL_;
  std::optional<fs::IoError> saveProblem_;
};

}  // namespace korvex
