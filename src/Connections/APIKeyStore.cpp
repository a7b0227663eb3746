/*
 * Puts an in-memory cache in front of a keyring backend. A read tries the cache, then the backend,
 * and remembers found keys and definite absences but not failures. Display reads remember failures
 * too, until another read or a write of that account succeeds. A write goes to the backend first,
 * and its outcome decides what happens to the cache. The lock guards the cache and the remembered
 * refusals and is never held across a backend call.
 */
#include "Connections/APIKeyStore.hpp"

#include "Connections/BoundedKeychainBackend.hpp"
#include "Connections/SecretServiceBackend.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

// One hook serves every store in the process, so it has a lock of its own apart from each store's.
struct WriteHook {
  std::mutex lock;
  std::function<void(const std::string&)> hook;
};

WriteHook& writeHook() {
  static WriteHook h;
  return h;
}

}  // namespace

// These texts are the account names in the keyring; changing one would leave keys already stored
// under it unfound.
std::string APIKeyStore::account(Provider provider) {
  switch (provider) {
    case Provider::openAI: return "openai";
    case Provider::anthropic: return "anthropic";
    case Provider::openAICompatible: return "openai_compatible";
  }
  return "openai";
}

// Compares through account(), so the two mappings cannot drift apart, but a new provider must also
// join this list. The match is exact: "openAI" gives none.
std::optional<APIKeyStore::Provider> APIKeyStore::provider(std::string_view raw) {
  for (Provider p : {Provider::openAI, Provider::anthropic, Provider::openAICompatible})
    if (account(p) == raw) return p;
  return std::nullopt;
}

// Absence is tested before failure because it is a definite answer that may be cached. Success
// with no value or an empty one also counts as absence.
APIKeyStore::KeyReadOutcome APIKeyStore::KeyReadOutcome::classify(KeychainStatus status,
                                                                  const std::optional<std::string>& value) {
  if (status == KeychainStatus::itemNotFound) return notFound();
  if (status != KeychainStatus::success) return failed();
  if (!value || value->empty()) return notFound();
  return found(*value);
}

APIKeyStore& APIKeyStore::shared() {
  // Never joined at exit: a call still out on a silent keyring ends with the process.
  static APIKeyStore* instance = new APIKeyStore(
      std::make_shared<BoundedKeychainBackend>(std::make_shared<SecretServiceBackend>(service)));
  return *instance;
}

APIKeyStore::APIKeyStore(std::shared_ptr<KeychainBackend> backend) : backend_(std::move(backend)) {}

APIKeyStore::KeyReadOutcome APIKeyStore::keyOutcome(const std::string& account) {
  {
    std::lock_guard guard(lock_);
    // An entry holding none means the key is known to be absent; no entry means the keyring has
    // not answered yet.
    if (auto it = cache_.find(account); it != cache_.end())
      return it->second ? KeyReadOutcome::found(*it->second) : KeyReadOutcome::notFound();
  }
  KeychainRead raw = backend_->read(account);
  // Bytes that are not UTF-8 text are no key.
  if (raw.data && !text::isValidUtf8(*raw.data)) raw.data.reset();
  KeyReadOutcome outcome = KeyReadOutcome::classify(raw.status, raw.data);
  // Returning before the cache is touched lets the next call ask the keyring again.
  if (outcome.isFailed()) return outcome;
  std::lock_guard guard(lock_);
  displayRefusals_.erase(account);
  cache_[account] = outcome.key();
  return outcome;
}

APIKeyStore::KeyReadOutcome APIKeyStore::displayKeyOutcome(const std::string& account) {
  {
    std::lock_guard guard(lock_);
    if (auto it = cache_.find(account); it != cache_.end())
      return it->second ? KeyReadOutcome::found(*it->second) : KeyReadOutcome::notFound();
    if (displayRefusals_.count(account)) return KeyReadOutcome::failed();
  }
  // keyOutcome takes the same non-recursive lock, so the guard above must be gone by now.
  KeyReadOutcome outcome = keyOutcome(account);
  if (outcome.isFailed()) {
    std::lock_guard guard(lock_);
    displayRefusals_.insert(account);
  }
  return outcome;
}

std::optional<std::string> APIKeyStore::key(Provider provider) { return keyOutcome(account(provider)).key(); }
std::optional<std::string> APIKeyStore::key(const std::string& account) { return keyOutcome(account).key(); }
bool APIKeyStore::hasKey(Provider provider) { return keyOutcome(account(provider)).isFound(); }

APIKeyStore::WriteOutcome APIKeyStore::setValueWithOutcome(std::optional<std::string_view> value,
                                                           const std::string& account) {
  // None, empty and blank input all become none, and "  abc\n" becomes "abc". The backend and the
  // cache get the same trimmed value.
  std::optional<std::string> trimmed;
  if (value) {
    std::string_view t = text::trimWhitespaceAndNewlines(*value);
    if (!t.empty()) trimmed = std::string(t);
  }
  const WriteOutcome outcome = backend_->write(account, trimmed);
  switch (outcome) {
    case WriteOutcome::notAttempted: return outcome;  // the cache keeps what it had
    case WriteOutcome::failed: {
      std::lock_guard guard(lock_);
      cache_.erase(account);  // the next read asks the keyring
      return outcome;
    }
    case WriteOutcome::preferredAccess:
    case WriteOutcome::fallbackAccess: break;
  }
  {
    std::lock_guard guard(lock_);
    cache_[account] = trimmed;
    displayRefusals_.erase(account);
  }
  // The hook is copied under its lock and called outside it, so it may itself read keys or replace
  // the hook. It runs on the writing thread after the cache is updated, and not for a write that
  // failed or was not attempted.
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard guard(writeHook().lock);
    hook = writeHook().hook;
  }
  if (hook) hook(account);
  return outcome;
}

// False also covers fallbackAccess, where the value is cached as written; callers that must tell
// the cases apart use setValueWithOutcome.
bool APIKeyStore::setValue(std::optional<std::string_view> value, const std::string& account) {
  return setValueWithOutcome(value, account) == WriteOutcome::preferredAccess;
}

bool APIKeyStore::setKey(std::optional<std::string_view> value, Provider provider) {
  return setValue(value, account(provider));
}

// An empty list can mean no match or a keyring that gave no listing.
std::vector<std::string> APIKeyStore::accountsWithPrefix(std::string_view prefix) {
  std::vector<std::string> out;
  auto all = backend_->accounts();
  if (!all) return out;
  for (auto& a : *all)
    if (text::startsWith(a, prefix)) out.push_back(std::move(a));
  return out;
}

std::vector<std::string> APIKeyStore::allCustomServerAccounts() { return accountsWithPrefix("custom_server:"); }
std::vector<std::string> APIKeyStore::allPresetAccounts() { return accountsWithPrefix("preset:"); }

// Replaces the earlier hook, and an empty function removes it. A write that has already copied the
// old one may still call it.
void APIKeyStore::setOnWrite(std::function<void(const std::string&)> hook) {
  std::lock_guard guard(writeHook().lock);
  writeHook().hook = std::move(hook);
}

}  // namespace korvex
