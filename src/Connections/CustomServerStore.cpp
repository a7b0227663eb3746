#include "Connections/CustomServerStore.hpp"

#include <algorithm>
#include <stdexcept>

#include "Connections/CustomServerKeychain.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log l("custom-servers");
  return l;
}

std::string trimmed(std::string_view name) { return std::string(text::trimWhitespaceAndNewlines(name)); }

bool hasSetAsideCopy(const std::filesystem::path& url) {
  const std::string prefix = url.filename().string() + ".unreadable";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(url.parent_path(), ec)) {
    if (text::startsWith(entry.path().filename().string(), prefix)) return true;
  }
  return false;
}

}  // namespace

CustomServerStore::CustomServerStore(QObject* parent) : QObject(parent) {}

void CustomServerStore::publish(std::vector<CustomServer> servers) {
  servers_ = std::move(servers);
  Q_EMIT serversChanged();
}

void CustomServerStore::refuse(const std::filesystem::path& url) {
  auto aside = fs::setAside(url);
  // Once the refused file is out of the way nothing of it can be lost: the
  // servers added from now on are saved. One that stays is never written over.
  fileTrusted_ = aside.has_value();
  log().warning("The saved servers in " + url.string() + " could not be read; " +
                (aside ? "the file was set aside as " + aside->string()
                       : "the file could not be set aside, so changes are kept in memory only until a file loads") +
                ".");
}

CustomServerStore::LoadOutcome CustomServerStore::load(const std::filesystem::path& url) {
  loadedURL_ = url;
  fs::removeStaleTemporaries(url);
  auto read = fs::readStoreFile(url, maxFileBytes);
  if (read.status == fs::ReadResult::Status::missing) {
    fileTrusted_ = true;
    publish({});
    return LoadOutcome::absent;
  }
  if (!read.ok()) {
    refuse(url);
    publish({});
    return LoadOutcome::unreadable;
  }
  CustomServerStoreFile file;
  try {
    file = custom_servers_json::decode(read.data);
  } catch (const CustomServerDecodingError&) {
    refuse(url);
    throw;
  }
  if (file.schemaVersion > CustomServerStoreFile::currentSchemaVersion) {
    refuse(url);
    publish({});
    return LoadOutcome::unreadable;
  }
  fileTrusted_ = true;
  publish(std::move(file.servers));
  return LoadOutcome::loaded;
}

void CustomServerStore::save(const std::filesystem::path& url) const {
  CustomServerStoreFile file;
  file.servers = servers_;
  if (auto err = fs::writeStoreFile(url, custom_servers_json::encode(file), 0600))
    throw std::runtime_error(err->message);
}

void CustomServerStore::writeBack() {
  if (!autosaveURL_ || !fileTrusted_) return;
  try {
    save(*autosaveURL_);
  } catch (const std::exception& e) {
    // The list in memory keeps the change; the file keeps its last good content.
    log().warning(std::string("The saved servers were not written: ") + e.what());
  }
}

std::optional<CustomServer> CustomServerStore::server(std::string_view name) const {
  for (const auto& s : servers_)
    if (text::caselessEqual(s.name, name)) return s;
  return std::nullopt;
}

std::optional<std::size_t> CustomServerStore::upsertIndex(std::string_view name) const {
  const std::string key = trimmed(name);
  for (std::size_t i = 0; i < servers_.size(); ++i)
    if (text::caselessEqual(servers_[i].name, key)) return i;
  return std::nullopt;
}

bool CustomServerStore::nameTakenByOther(std::string_view trimmedName, const Uuid& id) const {
  for (const auto& s : servers_)
    if (s.id != id && text::caselessEqual(s.name, trimmedName)) return true;
  return false;
}

Uuid CustomServerStore::idForUpsert(std::string_view name, const Uuid& incoming) const {
  if (auto i = upsertIndex(name)) return servers_[*i].id;
  return incoming;
}

bool CustomServerStore::upsert(std::string_view name, const CustomServer& server) {
  auto next = servers_;
  const auto index = upsertIndex(name);
  CustomServer entry = server;
  entry.savedAt = std::chrono::system_clock::now();
  if (index) {
    // The entry keeps its id and the name as first saved.
    entry.id = next[*index].id;
    entry.name = next[*index].name;
    next[*index] = std::move(entry);
  } else {
    entry.name = trimmed(name);
    next.push_back(std::move(entry));
  }
  publish(std::move(next));
  writeBack();
  return index.has_value();
}

bool CustomServerStore::rename(const Uuid& id, std::string_view to) {
  const std::string name = trimmed(to);
  if (name.empty()) return false;
  auto next = servers_;
  auto it = std::find_if(next.begin(), next.end(), [&](const CustomServer& s) { return s.id == id; });
  if (it == next.end() || nameTakenByOther(name, id)) return false;
  it->name = name;
  publish(std::move(next));
  writeBack();
  return true;
}

bool CustomServerStore::replace(const Uuid& id, const CustomServer& with) {
  const std::string name = trimmed(with.name);
  if (name.empty()) return false;
  auto next = servers_;
  auto it = std::find_if(next.begin(), next.end(), [&](const CustomServer& s) { return s.id == id; });
  if (it == next.end() || nameTakenByOther(name, id)) return false;
  CustomServer entry = with;
  entry.id = id;
  entry.name = name;
  entry.savedAt = std::chrono::system_clock::now();
  *it = std::move(entry);
  publish(std::move(next));
  writeBack();
  return true;
}

void CustomServerStore::remove(const Uuid& id) {
  auto next = servers_;
  std::erase_if(next, [&](const CustomServer& s) { return s.id == id; });
  publish(std::move(next));
  if (onDelete_) onDelete_(id);
  writeBack();
}

void CustomServerStore::reconcileOrphanSlots(LoadOutcome after, const std::vector<std::string>& onDiskAccounts,
                                             const std::function<void(const std::string&)>& deleteAccount) const {
  if (!provesOrphans(after) || !fileTrusted_) return;
  // A file set aside earlier may hold servers the user can still recover;
  // their keys are no orphans while it is there.
  if (loadedURL_ && hasSetAsideCopy(*loadedURL_)) {
    log().info("Keys of saved servers are kept while a set-aside servers file exists.");
    return;
  }
  std::vector<Uuid> ids;
  ids.reserve(servers_.size());
  for (const auto& s : servers_) ids.push_back(s.id);
  for (const auto& account : CustomServerKeychain::orphanAccounts(onDiskAccounts, ids)) deleteAccount(account);
}

}  // namespace korvex
