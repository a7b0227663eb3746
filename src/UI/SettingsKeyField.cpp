/*
 * Folds typed text into the field's edit state.
 */
#include "UI/SettingsKeyField.hpp"

#include "Platform/Text.hpp"

namespace korvex {

void SettingsKeyField::userTyped(const std::string& newText) {
  if (newText == text) return;
  text = newText;
  // Returning to the loaded text clears `edited`, unless `pristineEdited` is set.
  edited = text::trimWhitespaceAndNewlines(text) != text::trimWhitespaceAndNewlines(pristineText) || pristineEdited;
}

}  // namespace korvex
