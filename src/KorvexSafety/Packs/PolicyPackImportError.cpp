/*
 * Pairs each refusal reason with its user sentence and maps decoding paths to the element at
 * fault. The sentence is built once, in the constructor, so what() can hand out a pointer that
 * lives as long as the error.
 */
#include "KorvexSafety/Packs/PolicyPackImportError.hpp"

#include "Platform/Overload.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

std::string messageFor(const PolicyPackImportError::Reason& reason) {
  using E = PolicyPackImportError;
  // There is no catch-all branch, so a new alternative in Reason won't compile until it gets a
  // sentence here.
  return std::visit(
      Overload{
          [](const E::TooLarge& r) {
            // Integer division: 262144 bytes reads as 256 KB, and a limit between multiples of
            // 1024 is rounded down.
            return "The file is larger than the " + std::to_string(r.limit / 1024) + " KB limit.";
          },
          [](const E::UnsupportedSchemaVersion& r) {
            return "This pack uses an unsupported format (version " + std::to_string(r.version) +
                   "). Update Korvex and try again.";
          },
          [](const E::TooManyRules& r) { return "The pack has more than " + std::to_string(r.limit) + " rules."; },
          [](const E::TooManyHostProfiles& r) {
            return "The pack has more than " + std::to_string(r.limit) + " host profiles.";
          },
          [](const E::FieldTooLong& r) {
            return "A field (" + r.field + ") exceeds the " + std::to_string(r.limit) + "-character limit.";
          },
          [](const E::MalformedElement& r) {
            return "The pack has an invalid entry in " + r.field + ". No part of it was imported.";
          },
          [](const E::NotJSON&) { return std::string("The file isn’t a valid policy-pack JSON document."); },
          [](const E::EmptyName&) { return std::string("The pack is missing a name."); },
      },
      reason);
}

}  // namespace

// Reads the member, as the parameter is already moved from; this needs reason_ declared before
// message_.
PolicyPackImportError::PolicyPackImportError(Reason reason)
    : reason_(std::move(reason)), message_(messageFor(reason_)) {}

PolicyPackImportError PolicyPackImportError::from(const std::string& codingPath) {
  // Whole keys are compared from the top: "rules/3/action" gives "rules", "name" gives "pack".
  for (std::string_view key : text::split(codingPath, '/')) {
    if (key == "rules" || key == "hostProfiles") return PolicyPackImportError(MalformedElement{std::string(key)});
  }
  return PolicyPackImportError(MalformedElement{"pack"});
}

}  // namespace korvex
