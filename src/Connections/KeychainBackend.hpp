#pragma once
// What the key store needs of a keyring: read one item, write or delete one
// item, list the accounts of the service. The system one is the Secret
// Service; tests put substitutes here for faults a real keyring cannot show.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

enum class KeychainStatus {
  success,
  itemNotFound,
  failure,  // an error, a locked collection, or no keyring at all
};

struct KeychainRead {
  KeychainStatus status = KeychainStatus::failure;
  std::optional<std::string> data;  // the stored bytes, with success
};

enum class KeychainWriteOutcome {
  preferredAccess,  // stored (the only access a Secret Service item has); for a deletion: gone
  fallbackAccess,   // stored with a weaker access than asked for
  notAttempted,     // the existing item could not be touched; nothing changed
  failed,           // no item could be stored
};

class KeychainBackend {
 public:
  virtual ~KeychainBackend() = default;
  virtual KeychainRead read(const std::string& account) = 0;
  // Stores `value` under the account, replacing any item it has; none deletes.
  virtual KeychainWriteOutcome write(const std::string& account, const std::optional<std::string>& value) = 0;
  // Every account of the service in the keyring's order; none on any error.
  virtual std::optional<std::vector<std::string>> accounts() = 0;
};

}  // namespace korvex
