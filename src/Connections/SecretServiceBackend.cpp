/*
 * Reads, stores, deletes and lists secrets with libsecret's blocking calls. Each operation gets
 * its own handle from connect(), builds its lookup table with attributes() and searches through
 * search(), so the backend itself keeps nothing between calls but service_. Small owner types
 * release the service, tables and item lists on each return path, while GError and SecretValue are
 * released by hand. Errors are freed and reported through the return value alone.
 */
#include "Connections/SecretServiceBackend.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace korvex {

namespace {

// Items are matched by their two attributes only, so an item that another
// tool stored under the same service and account is read as well.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.holbrin.korvex.apikey",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

struct HashTableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// The table borrows its strings: it has no free functions and keeps the c_str() pointers, so both
// strings must outlive it unchanged. A null account leaves that attribute out, which widens a
// search to all accounts of the service.
Attributes attributes(const std::string& service, const std::string* account) {
  Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  if (account) g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account->c_str()));
  return table;
}

struct ServiceDeleter {
  void operator()(SecretService* s) const { g_object_unref(s); }
};
using Service = std::unique_ptr<SecretService, ServiceDeleter>;

// Null when the service cannot be reached. The error is dropped, so callers test the pointer.
Service connect() {
  GError* error = nullptr;
  Service svc(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (error) g_error_free(error);
  return svc;
}

// Owns the list and one reference per item; an empty list is null and frees as nothing. search()
// overwrites `items`, so each search needs a fresh ItemList.
struct ItemList {
  GList* items = nullptr;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// Answers false on an error; `out` holds the items found.
bool search(SecretService* svc, GHashTable* attrs, SecretSearchFlags flags, ItemList& out) {
  GError* error = nullptr;
  out.items = secret_service_search_sync(svc, schema(), attrs, flags, nullptr, &error);
  if (error) {
    g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace

SecretServiceBackend::SecretServiceBackend(std::string service) : service_(std::move(service)) {}

KeychainRead SecretServiceBackend::read(const std::string& account) {
  KeychainRead result;
  Service svc = connect();
  if (!svc) return result;
  auto attrs = attributes(service_, &account);
  ItemList found;
  if (!search(svc.get(), attrs.get(), static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
              found))
    return result;
  if (!found.items) {
    result.status = KeychainStatus::itemNotFound;
    return result;
  }
  auto* item = static_cast<SecretItem*>(found.items->data);
  if (secret_item_get_locked(item)) return result;  // the unlock was refused
  // The getter hands over a reference, or null if the search did not bring the secret along. In
  // that case it is loaded explicitly, once, and asked for again.
  SecretValue* value = secret_item_get_secret(item);
  if (!value) {
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
      if (error) g_error_free(error);
      return result;
    }
    value = secret_item_get_secret(item);
    if (!value) return result;
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  result.status = KeychainStatus::success;
  // Copied by length, so a NUL byte inside the secret survives, and an empty secret still reads as
  // success with empty data.
  result.data = std::string(bytes ? bytes : "", bytes ? length : 0);
  secret_value_unref(value);
  return result;
}

KeychainWriteOutcome SecretServiceBackend::write(const std::string& account, const std::optional<std::string>& value) {
  Service svc = connect();
  // Without a service a store counts as failed, while a deletion was not attempted.
  if (!svc) return value ? KeychainWriteOutcome::failed : KeychainWriteOutcome::notAttempted;
  auto attrs = attributes(service_, &account);
  GError* error = nullptr;

  if (!value) {
    secret_service_clear_sync(svc.get(), schema(), attrs.get(), nullptr, &error);
    if (error) {
      g_error_free(error);
      return KeychainWriteOutcome::notAttempted;
    }
    // Clearing answers false without an error both when there was nothing to
    // delete and when the item sits in a collection that stayed locked; only
    // an item that is really gone counts as deleted.
    ItemList left;
    if (!search(svc.get(), attrs.get(), SECRET_SEARCH_NONE, left) || left.items)
      return KeychainWriteOutcome::notAttempted;
    return KeychainWriteOutcome::preferredAccess;
  }

  // The explicit size keeps embedded NUL bytes. libsecret copies the bytes, and this reference is
  // released right after the store, whether it worked or not.
  SecretValue* secret = secret_value_new(value->data(), static_cast<gssize>(value->size()), "text/plain");
  const std::string label = "Korvex (" + account + ")";
  // Creating with the same attributes replaces the existing item in one step.
  const gboolean stored = secret_service_store_sync(svc.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), secret, nullptr, &error);
  secret_value_unref(secret);
  if (error) g_error_free(error);
  if (stored) return KeychainWriteOutcome::preferredAccess;

  ItemList existing;
  // After a failed store, an item that is still there gives notAttempted. If none is found, or
  // this search fails too, the outcome is failed.
  if (search(svc.get(), attrs.get(), SECRET_SEARCH_NONE, existing) && existing.items)
    return KeychainWriteOutcome::notAttempted;
  return KeychainWriteOutcome::failed;
}

std::optional<std::vector<std::string>> SecretServiceBackend::accounts() {
  Service svc = connect();
  if (!svc) return std::nullopt;
  auto attrs = attributes(service_, nullptr);
  ItemList found;
  // Without the unlock flag a locked collection is not asked to open just for a listing. nullopt
  // means the list could not be had; an empty vector means nothing is stored.
  if (!search(svc.get(), attrs.get(), SECRET_SEARCH_ALL, found)) return std::nullopt;
  std::vector<std::string> out;
  for (GList* l = found.items; l; l = l->next) {
    GHashTable* itemAttrs = secret_item_get_attributes(static_cast<SecretItem*>(l->data));
    if (!itemAttrs) continue;
    if (auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttrs, "account"))) out.emplace_back(account);
    g_hash_table_unref(itemAttrs);
  }
  return out;
}

}  // namespace korvex
