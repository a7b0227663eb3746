#pragma once
// The only holder of API keys: one keyring item per account under one
// service. Reads are cached (a key, or known-absent) so views and requests do
// not ask the keyring again and again, and every read answers found, not
// found or failed, so a caller can tell a missing key from a keyring that is
// locked or unreachable. Keys are never written anywhere but the keyring.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Connections/KeychainBackend.hpp"

namespace korvex {

class APIKeyStore {
 public:
  static constexpr const char* service = "com.holbrin.korvex.apikey";

  enum class Provider { openAI, anthropic, openAICompatible };
  static std::string account(Provider provider);
  static std::optional<Provider> provider(std::string_view rawValue);

  struct KeyReadOutcome {
    struct Found {
      std::string key;
      friend bool operator==(const Found&, const Found&) = default;
    };
    struct NotFound {
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct Failed {
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Found, NotFound, Failed> value;

    static KeyReadOutcome found(std::string key) { return {Found{std::move(key)}}; }
    static KeyReadOutcome notFound() { return {NotFound{}}; }
    static KeyReadOutcome failed() { return {Failed{}}; }
    bool isFound() const { return std::holds_alternative<Found>(value); }
    bool isNotFound() const { return std::holds_alternative<NotFound>(value); }
    bool isFailed() const { return std::holds_alternative<Failed>(value); }
    // The key when found.
    std::optional<std::string> key() const {
      if (auto* f = std::get_if<Found>(&value)) return f->key;
      return std::nullopt;
    }

    // Not found for a missing item or an empty value; failed for any error;
    // the value is not trimmed.
    static KeyReadOutcome classify(KeychainStatus status, const std::optional<std::string>& value);

    friend bool operator==(const KeyReadOutcome&, const KeyReadOutcome&) = default;
  };

  using WriteOutcome = KeychainWriteOutcome;

  // The one store of the process, over the Secret Service.
  static APIKeyStore& shared();

  explicit APIKeyStore(std::shared_ptr<KeychainBackend> backend);

  KeyReadOutcome keyOutcome(const std::string& account);
  // For views that only show whether a key is there: an account whose
  // display read failed is not asked again until it is read or written.
  KeyReadOutcome displayKeyOutcome(const std::string& account);
  std::optional<std::string> key(Provider provider);
  std::optional<std::string> key(const std::string& account);
  bool hasKey(Provider provider);

  // Stores the trimmed key; none or blank deletes the item.
  WriteOutcome setValueWithOutcome(std::optional<std::string_view> value, const std::string& account);
  // The same write; true only for preferred access.
  bool setValue(std::optional<std::string_view> value, const std::string& account);
  bool setKey(std::optional<std::string_view> value, Provider provider);

  // Every account of the service; nothing when the keyring did not answer.
  std::optional<std::vector<std::string>> accountListing() { return backend_->accounts(); }
  std::vector<std::string> allCustomServerAccounts();
  std::vector<std::string> allPresetAccounts();

  // Called with the account after each write that stored or deleted a key,
  // on the writing thread, after the store's lock is released.
  static void setOnWrite(std::function<void(const std::string&)> hook);

 private:
  std::vector<std::string> accountsWithPrefix(std::string_view prefix);

  std::shared_ptr<KeychainBackend> backend_;
  std::mutex lock_;  // guards cache_ and displayRefusals_; never held across a keyring call
  std::map<std::string, std::optional<std::string>> cache_;
  std::set<std::string> displayRefusals_;
};

}  // namespace korvex
