/*
 * Keeps the runbook list in memory and, once a file is set, writes it whole after a change. Edits
 * go through changed(), which saves first and signals afterwards. At start-up loadAtStartup()
 * fills the list before naming the autosave file, so nothing is written while the old file is
 * still being read.
 */
#include "Command/Runbooks/RunbookStore.hpp"

#include <algorithm>

#include "Command/Runbooks/StarterRunbooks.hpp"
#include "Platform/Json.hpp"
#include "Platform/Log.hpp"

namespace korvex {

void RunbookStore::load(const std::filesystem::path& from) {
  const auto read = fs::readStoreFile(from, RunbookCoding::maxFileBytes);
  if (!read.ok()) {
    runbooks_.clear();
    emit runbooksChanged();
    return;
  }
  // Decoding finishes before the assignment, so a throw leaves the old list in place and sends no
  // signal.
  runbooks_ = RunbookCoding::decode(read.data);
  emit runbooksChanged();
}

std::optional<fs::IoError> RunbookStore::save(const std::filesystem::path& to) const {
  return fs::writeStoreFile(to, RunbookCoding::encode(runbooks_), 0600);
}

std::optional<std::filesystem::path> RunbookStore::loadAtStartup(const std::filesystem::path& file) {
  fs::removeStaleTemporaries(file);
  // Noted before the file can be set aside: a refused file still counts as existing, and so does
  // one holding an empty list, so neither brings the starter set.
  const bool existed = fs::exists(file);
  std::optional<std::filesystem::path> setAsideTo;
  runbooks_.clear();
  if (existed) {
    const auto read = fs::readStoreFile(file, RunbookCoding::maxFileBytes);
    bool decoded = false;
    if (read.ok()) {
      try {
        runbooks_ = RunbookCoding::decode(read.data);
        decoded = true;
      } catch (const json::JsonError&) {
      }
    }
    // Kept for the user: the next change would otherwise write over it.
    if (!decoded) setAsideTo = fs::setAside(file, ".unreadable");
  }
  autosaveURL_ = file;
  emit runbooksChanged();
  if (!existed) StarterRunbooks::seedIfEmpty(*this);
  return setAsideTo;
}

void RunbookStore::changed() {
  if (autosaveURL_) {
    // Stored before the signal goes out, so a listener that asks saveProblem() gets the outcome of
    // this write. Success clears an earlier problem.
    saveProblem_ = save(*autosaveURL_);
    if (saveProblem_) Log("Runbooks").warning("the runbooks were not saved: " + saveProblem_->message);
  }
  emit runbooksChanged();
}

void RunbookStore::add(Runbook runbook) {
  runbooks_.push_back(std::move(runbook));
  changed();
}

void RunbookStore::update(Runbook runbook) {
  auto it = std::find_if(runbooks_.begin(), runbooks_.end(), [&](const Runbook& r) { return r.id == runbook.id; });
  // An unknown id changes nothing and causes neither a write nor a signal.
  if (it == runbooks_.end()) return;
  runbook.updatedAt = std::chrono::system_clock::now();
  *it = std::move(runbook);
  changed();
}

void RunbookStore::remove(const Uuid& id) {
  std::erase_if(runbooks_, [&](const Runbook& r) { return r.id == id; });
  changed();
}

void RunbookStore::duplicate(const Uuid& id) {
  const auto found = runbook(id);
  if (!found) return;
  // Built field by field rather than copied, so the new runbook and its steps get ids of their own
  // and later edits by id reach only one of the two.
  Runbook copy;
  copy.name = found->name + " copy";
  copy.description = found->description;
  for (const auto& step : found->steps) copy.steps.push_back(RunbookStep{Uuid::random(), step.command});
  copy.createdAt = copy.updatedAt = std::chrono::system_clock::now();
  runbooks_.push_back(std::move(copy));
  changed();
}

std::optional<Runbook> RunbookStore::runbook(const Uuid& id) const {
  for (const auto& r : runbooks_)
    if (r.id == id) return r;
  return std::nullopt;
}

}  // namespace korvex
