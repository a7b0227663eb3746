#pragma once
// The user's saved custom servers: a published list backed by
// "custom-servers.json", written whole after every change. Names are matched
// after trimming and without regard to letter case; saving under an existing
// name updates that entry in place and keeps its id. A file that cannot be
// read is set aside, and until a file has loaded cleanly the store neither
// writes the file back nor lets the keys of "missing" servers be deleted:
// a server that was only unreadable must not lose its key.

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Connections/CustomServer.hpp"

namespace korvex {

class CustomServerStore : public QObject {
  Q_OBJECT

 public:
  enum class LoadOutcome { loaded, absent, unreadable };
  // Only a file that was read proves that a key account without a server
  // belongs to a deleted server.
  static bool provesOrphans(LoadOutcome outcome) { return outcome == LoadOutcome::loaded; }

  static constexpr std::size_t maxFileBytes = 5'000'000;

  explicit CustomServerStore(QObject* parent = nullptr);

  const std::vector<CustomServer>& servers() const { return servers_; }

  const std::optional<std::filesystem::path>& autosaveURL() const { return autosaveURL_; }
  void setAutosaveURL(std::optional<std::filesystem::path> url) { autosaveURL_ = std::move(url); }
  void setOnDelete(std::function<void(const Uuid&)> hook) { onDelete_ = std::move(hook); }

  // Throws CustomServerDecodingError when the file does not decode (the list
  // then keeps its value). A file that is there but refused is set aside.
  LoadOutcome load(const std::filesystem::path& url);
  // Writes atomically (0600); throws std::runtime_error with the reason.
  void save(const std::filesystem::path& url) const;

  // The first server whose name equals `name` without regard to case; not trimmed.
  std::optional<CustomServer> server(std::string_view name) const;
  Uuid idForUpsert(std::string_view name, const Uuid& incoming) const;
  // True when an existing entry was updated, false when one was appended.
  bool upsert(std::string_view name, const CustomServer& server);
  bool rename(const Uuid& id, std::string_view to);
  bool replace(const Uuid& id, const CustomServer& with);
  void remove(const Uuid& id);  // delete; `delete` is a keyword

  // Deletes, through `deleteAccount`, the "custom_server:" accounts of
  // servers that no longer exist, but only after a clean load.
  void reconcileOrphanSlots(LoadOutcome after, const std::vector<std::string>& onDiskAccounts,
                            const std::function<void(const std::string&)>& deleteAccount) const;

  // False after a refused file until a later load succeeds.
  bool fileTrusted() const { return fileTrusted_; }

 Q_SIGNALS:
  void serversChanged();

 private:
  std::optional<std::size_t> upsertIndex(std::string_view name) const;
  bool nameTakenByOther(std::string_view trimmedName, const Uuid& id) const;
  void writeBack();
  void publish(std::vector<CustomServer> servers);
  void refuse(const std::filesystem::path& url);

  std::vector<CustomServer> servers_;
  std::optional<std::filesystem::path> autosaveURL_;
  std::function<void(const Uuid&)> onDelete_;
  bool fileTrusted_ = true;
  // The file of the last load, whose set-aside copies may still name servers.
  std::optional<std::filesystem::path> loadedURL_;
};

}  // namespace korvex
