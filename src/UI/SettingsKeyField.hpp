#pragma once
// The state of an API-key field, shared by the settings window and the
// first-run key door: what is shown, what the keyring held when the field was
// loaded, and whether the user changed it. A typed text that trims to the
// loaded one is no edit, so a stray space never rewrites a stored key.

#include <string>

namespace korvex {

struct SettingsKeyField {
  enum class Loaded { key, noKey, unreadable };

  std::string text;
  Loaded loaded = Loaded::noKey;
  bool edited = false;
  std::string pristineText;
  bool pristineEdited = false;

  static SettingsKeyField empty() { return {}; }
  void userTyped(const std::string& newText);

  friend bool operator==(const SettingsKeyField&, const SettingsKeyField&) = default;
};

}  // namespace korvex
