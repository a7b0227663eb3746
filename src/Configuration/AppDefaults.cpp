/*
 * Keeps the preferences as one JSON object in memory and rewrites the whole file from it after
 * each change. Loading unwraps the type tags that writing puts on; a file that can't be understood
 * is set aside and turned into a notice for the user. Readers take copies through object(), which
 * holds the lock, while set() and trySet() share putLocked() and differ in who hears of a failed
 * write. Functions ending in "Locked" expect the caller to hold the lock already, as the mutex is
 * not recursive.
 */
#include "Configuration/AppDefaults.hpp"

#include <algorithm>
#include <utility>

#include "Configuration/EphemeralMode.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Paths.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log l("defaults");
  return l;
}

constexpr std::size_t kMaxFileBytes = 5'000'000;

// Each value is written as an object with one key naming its type, so that
// a boolean, a number, a text, bytes, a list and a map all read back as what
// they were.
json::Json encodeTagged(const json::Json& v) {
  if (v.is_boolean()) return {{"bool", v}};
  if (v.is_number_integer()) return {{"int", v}};
  if (v.is_number_float()) return {{"real", v}};
  if (v.is_string()) return {{"string", v}};
  if (v.is_binary()) {
    const auto& bin = v.get_binary();
    return {{"data", crypto::base64Encode(std::string_view(reinterpret_cast<const char*>(bin.data()), bin.size()))}};
  }
  if (v.is_array()) {
    json::Json items = json::Json::array();
    for (const auto& item : v) items.push_back(encodeTagged(item));
    return {{"array", items}};
  }
  if (v.is_object()) {
    json::Json entries = json::Json::object();
    for (const auto& [k, item] : v.items()) entries[k] = encodeTagged(item);
    return {{"dict", entries}};
  }
  return nullptr;  // null is never stored
}

std::optional<json::Json> decodeTagged(const json::Json& v) {
  // Exactly one key is required, so an untagged value or one with extra keys is refused rather
  // than guessed at.
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  const auto first = v.begin();
  const std::string& tag = first.key();
  const json::Json& payload = first.value();
  if (tag == "bool" && payload.is_boolean()) return payload;
  if (tag == "int" && payload.is_number_integer()) return payload;
  // A whole number is accepted here too and turned back into a real: {"real": 2} reads as 2.0.
  if (tag == "real" && payload.is_number()) return json::Json(payload.get<double>());
  if (tag == "string" && payload.is_string()) return payload;
  if (tag == "data" && payload.is_string()) {
    auto raw = crypto::base64Decode(payload.get<std::string>());
    if (!raw) return std::nullopt;
    return json::Json::binary(AppDefaults::Bytes(raw->begin(), raw->end()));
  }
  if (tag == "array" && payload.is_array()) {
    json::Json items = json::Json::array();
    for (const auto& item : payload) {
      auto decoded = decodeTagged(item);
      // One bad item fails the whole list, and likewise a map below, so a caller never gets a
      // shortened value that looks complete.
      if (!decoded) return std::nullopt;
      items.push_back(std::move(*decoded));
    }
    return items;
  }
  if (tag == "dict" && payload.is_object()) {
    json::Json entries = json::Json::object();
    for (const auto& [k, item] : payload.items()) {
      auto decoded = decodeTagged(item);
      if (!decoded) return std::nullopt;
      entries[k] = std::move(*decoded);
    }
    return entries;
  }
  return std::nullopt;
}

}  // namespace

AppDefaults& AppDefaults::store() {
  // Ephemeral mode is asked once, on the first call. The instance is never deleted, so it can
  // still be used while other static objects are being destroyed at exit.
  static AppDefaults* instance = EphemeralMode::isOn() ? new AppDefaults()
                                                       : new AppDefaults(paths::korvexConfigFolder() / "defaults.json");
  return *instance;
}

AppDefaults::AppDefaults() = default;
AppDefaults::~AppDefaults() = default;

AppDefaults::AppDefaults(std::filesystem::path file) : file_(std::move(file)) {
  fs::removeStaleTemporaries(*file_);
  auto read = fs::readStoreFile(*file_, kMaxFileBytes);
  // A missing file is the normal first start: the store is empty, keeps its path and creates the
  // file on the first write.
  if (read.status == fs::ReadResult::Status::missing) return;
  std::optional<json::Json> doc;
  if (read.ok()) doc = json::tryParse(read.data);
  if (!doc || !doc->is_object() || !doc->contains("values") || !(*doc)["values"].is_object()) {
    // Keep what cannot be read; the next write would otherwise replace it.
    if (read.ok() && read.data.empty()) return;
    auto aside = fs::setAside(*file_, ".unreadable", /*note=*/false);
    log().warning("The user defaults file " + file_->string() + " could not be read; " +
                  (aside ? "it was set aside as " + aside->string() : "it could not be set aside") + ".");
    // The keys still legible in what was read went back to their defaults.
    std::vector<std::string> lost;
    // The text can't be parsed, so the known keys are searched for in its raw bytes. The quotes
    // are part of the search so that a key is not found inside a longer one.
    for (const char* key : DefaultsKeys::all) {
      if (read.data.find(std::string("\"") + key + "\"") == std::string::npos) continue;
      std::string name = settingName(key);
      // Several keys share one phrase, for example the two update flags, and the user should read
      // it once.
      if (std::find(lost.begin(), lost.end(), name) == lost.end()) lost.push_back(std::move(name));
    }
    std::string named;
    // Joins the names as a sentence would: three of them become "a, b and c", two become "a and
    // b".
    for (std::size_t i = 0; i < lost.size(); ++i)
      named += (i == 0 ? "" : i + 1 == lost.size() ? " and " : ", ") + lost[i];
    if (lost.empty())
      named = "every preference (among them the safety profile, the crash-report offer, the first-run setup and "
              "the update choices)";
    loadNotice_ = "Your preferences file \u201c" + file_->string() + "\u201d couldn\u2019t be read" +
                  (aside ? " and was set aside as \u201c" + aside->filename().string() + "\u201d"
                         : " and is left as it is; changes aren\u2019t saved until it is moved away") +
                  " \u2014 these went back to their defaults: " + named + ".";
    // Without a path writeLocked() returns early and reports no failure, so from here on the store
    // works in memory only.
    if (!aside) file_.reset();  // never write over it
    return;
  }
  for (const auto& [key, tagged] : (*doc)["values"].items()) {
    // An entry that doesn't decode is skipped on its own, and the others still load.
    if (auto value = decodeTagged(tagged)) values_[key] = std::move(*value);
  }
}

std::optional<AppDefaults::Value> AppDefaults::object(std::string_view key) const {
  std::lock_guard guard(lock_);
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::nullopt;
  // The copy is made while the lock is held, so the caller can go on using it whatever other
  // threads store afterwards.
  return *it;
}

std::optional<std::string> AppDefaults::string(std::string_view key) const {
  auto v = object(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::vector<std::string>> AppDefaults::stringArray(std::string_view key) const {
  auto v = object(key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // A single item that isn't text rejects the list. An empty list is still an answer: it gives
    // an empty vector, not none.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<AppDefaults::Bytes> AppDefaults::data(std::string_view key) const {
  auto v = object(key);
  if (!v || !v->is_binary()) return std::nullopt;
  const auto& bin = v->get_binary();
  return Bytes(bin.begin(), bin.end());
}

// Skips leading blanks, one sign and any zeros, then decides on the next character alone. " +007"
// stops at 7 and is true; "-0" runs out of characters and is false; "no" stops at n and is false.
bool AppDefaults::textTruth(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool AppDefaults::boolean(std::string_view key) const {
  auto v = object(key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<std::int64_t>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0.0;
  if (v->is_string()) return textTruth(v->get<std::string>());
  return false;
}

bool AppDefaults::boolean(std::string_view key, bool fallback) const {
  auto v = object(key);
  // Stricter than the reader without a fallback: a stored 1 is true there but gives `fallback`
  // here.
  if (!v || !v->is_boolean()) return fallback;
  return v->get<bool>();
}

std::string AppDefaults::string(std::string_view key, const std::vector<std::string_view>& allowed,
                                std::string_view fallback) const {
  auto v = string(key);
  if (v) {
    for (std::string_view a : allowed)
      if (*v == a) return *v;
  }
  return std::string(fallback);
}

void AppDefaults::set(std::string_view key, std::optional<Value> value) {
  std::optional<std::string> failure;
  std::function<void(const std::string&)> observer;
  {
    // The observer is copied under the lock and called after it is released, so it may read or set
    // preferences itself without deadlocking.
    std::lock_guard guard(lock_);
    failure = putLocked(key, std::move(value));
    if (failure) observer = onSaveFailed_;
    // Start-up writes before anyone listens: the first is told when one does.
    if (failure && !observer && !unheardFailure_) unheardFailure_ = failure;
  }
  if (failure && observer) observer(*failure);
}

std::optional<std::string> AppDefaults::trySet(std::string_view key, std::optional<Value> value) {
  std::lock_guard guard(lock_);
  return putLocked(key, std::move(value));
}

// Memory changes before the write and is not rolled back when that fails, which is how the change
// goes out with the next successful write. A JSON null erases the key just as no value does.
std::optional<std::string> AppDefaults::putLocked(std::string_view key, std::optional<Value> value) {
  if (!value || value->is_null())
    values_.erase(std::string(key));
  else
    values_[std::string(key)] = std::move(*value);
  return writeLocked();
}

std::string AppDefaults::saveFailureNotice(std::string why) {
  // The reason may end in a full stop of its own, and the sentence goes on with one: "Disk full."
  // would otherwise give two.
  if (why.ends_with('.')) why.pop_back();
  return "Your preferences couldn\u2019t be saved \u2014 " + why +
         ". The change holds until Korvex quits and is saved with the next one once the folder can be written.";
}

void AppDefaults::setSaveFailureObserver(const std::function<void(const std::string&)>& observer) {
  std::optional<std::string> unheard;
  {
    std::lock_guard guard(lock_);
    onSaveFailed_ = observer;
    // Taking the waiting failure out under the lock means it is delivered once, even if observers
    // are set again later. Clearing the observer leaves it waiting.
    if (observer) unheard = std::exchange(unheardFailure_, std::nullopt);
  }
  if (unheard) observer(*unheard);
}

std::string AppDefaults::settingName(std::string_view key) {
  using namespace DefaultsKeys;
  // Keys are compared by content. A key without a phrase here falls through to the general wording
  // at the end, so a new preference the user can see needs its own entry.
  static const std::vector<std::pair<std::string_view, const char*>> names = {
      {safetyProfile, "the safety profile (now Personal)"},
      {restoreLastSession, "restoring the last session"},
      {onboardingComplete, "the finished first-run setup (it shows again)"},
      {aiSetupIncomplete, "the unfinished AI setup"},
      {cloudConsentGiven, "your consent to cloud models (asked again)"},
      {crashReportCheckDisabled, "the crash-report offer (on again)"},
      {crashReportLastAcknowledged, "the last crash report offered"},
      {updaterAutoInstallDefaultSeeded, "the update choices"},
      {updaterAutoCheckRescued, "the update choices"},
      {autosuggestEnabled, "history suggestions"},
      {settingsLastTab, "the last settings tab"},
      {chipExplainerShown, "the AI chip\u2019s explainer"},
      {runbookSuggestionDismissed, "the dismissed runbook suggestions"},
      {aiReadinessLast, "the last connection check"},
      {bundledOllamaBootstrapRun, "the local model server\u2019s prompts"},
      {ollamaUpdatePrompted, "the local model server\u2019s prompts"},
      {brokenEnginePrompted, "the local model server\u2019s prompts"},
  };
  for (const auto& [k, name] : names)
    if (k == key) return name;
  return "one-time upgrade markers";
}

void AppDefaults::removeObject(std::string_view key) { set(key, std::nullopt); }

std::optional<std::string> AppDefaults::writeLocked() const {
  // A store in memory has nothing to write, and that counts as success.
  if (!file_) return std::nullopt;
  json::Json entries = json::Json::object();
  for (const auto& [key, value] : values_.items()) {
    json::Json tagged = encodeTagged(value);
    if (!tagged.is_null()) entries[key] = std::move(tagged);
  }
  const json::Json doc = {{"version", 1}, {"values", entries}};
  auto err = fs::ensureDirectory(file_->parent_path(), 0700, false);
  // Written only once the folder is there; the first of the two errors is the one logged and
  // returned.
  if (!err) err = fs::writeStoreFile(*file_, json::dump(doc), 0600);
  if (!err) return std::nullopt;
  log().warning("The user defaults were not saved: " + err->message);
  return err->message;
}

}  // namespace korvex
