/*
 * Converts policy packs to and from JSON by a strict and a lenient route. The strict one, for
 * imports, checks the size, the structure and then the limits, and stops at the first failure with
 * a PolicyPackImportError. The lenient one drops damaged list elements and gives up on the pack
 * only when the value is no object or its version or name is unusable. Both build hosts and rules
 * with the same element readers and differ in how they treat a failing one.
 */
#include "KorvexSafety/Packs/PolicyPack.hpp"

#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using json::JsonError;
using Json = nlohmann::json;

// Rethrows a failure inside an element with the element's place in front of
// its key, so the import can tell which part of the document failed.
template <class T, class Read>
std::vector<T> readArrayStrict(const Json& object, const std::string& key, Read read) {
  std::vector<T> out;
  // An absent or null list is an empty one; any other value that is not an array is an error.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return out;
  if (!it->is_array()) throw JsonError(JsonError::Kind::wrongType, key, "Expected an array.");
  for (std::size_t i = 0; i < it->size(); ++i) {
    try {
      out.push_back(read((*it)[i]));
    } catch (const JsonError& e) {
      // If the rule at index 2 fails at its key "pattern", the new key is "rules/2/pattern". A
      // failure without a key names only the element, "rules/2".
      std::string path = key + "/" + std::to_string(i);
      if (!e.key().empty()) path += "/" + e.key();
      throw JsonError(e.kind(), path, e.what());
    }
  }
  return out;
}

template <class T, class Read>
std::vector<T> readArrayLenient(const Json& object, const std::string& key, Read read) {
  std::vector<T> out;
  auto it = object.find(key);
  // Unlike the strict reader, a value of the wrong type counts as an empty list.
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& element : *it) {
    try {
      out.push_back(read(element));
    } catch (const JsonError&) {
      // A damaged element is dropped; its neighbours keep their order.
    }
  }
  return out;
}

bool isBlank(std::string_view s) { return text::trim(s, text::TrimSet::whitespaceAndNewlines).empty(); }

}  // namespace

Json PolicyPack::toJson() const {
  Json out = Json::object();
  out["schemaVersion"] = schemaVersion;
  out["name"] = name;
  // Written only when set; fromJson reads a missing or null floor as none.
  if (floor) out["floor"] = std::string(storedName(*floor));
  Json hosts = Json::array();
  for (const auto& h : hostProfiles) hosts.push_back(h.toJson());
  out["hostProfiles"] = std::move(hosts);
  Json ruleList = Json::array();
  for (const auto& r : rules) ruleList.push_back(r.toJson());
  out["rules"] = std::move(ruleList);
  out["forceEnforcement"] = forceEnforcement;
  return out;
}

PolicyPack PolicyPack::fromJson(const Json& value) {
  // The key is empty because the document itself is wrong, not one of its fields.
  if (!value.is_object()) throw JsonError(JsonError::Kind::wrongType, "", "A policy pack must be an object.");
  PolicyPack pack;
  pack.schemaVersion = json::requireInt(value, "schemaVersion");
  pack.name = json::requireString(value, "name");
  if (auto it = value.find("floor"); it != value.end() && !it->is_null()) {
    pack.floor = safetyProfileFromJson(*it, "floor");
  }
  pack.hostProfiles = readArrayStrict<HostSafetyProfile>(value, "hostProfiles", HostSafetyProfile::fromJson);
  pack.rules = readArrayStrict<PolicyRule>(value, "rules", PolicyRule::fromJson);
  pack.forceEnforcement = json::optionalBool(value, "forceEnforcement").value_or(false);
  return pack;
}

PolicyPack PolicyPack::parse(std::string_view importData) {
  using E = PolicyPackImportError;
  // Checked before parsing, so an oversized import costs no parsing work.
  if (importData.size() > maxImportBytes) {
    throw E(E::TooLarge{static_cast<std::int64_t>(importData.size()), static_cast<std::int64_t>(maxImportBytes)});
  }
  // The platform parser keeps its nesting limit: a document of a quarter
  // megabyte of brackets must not exhaust the stack.
  std::optional<Json> document = json::tryParse(importData, json::Limits{maxImportBytes, 512});
  // Valid JSON whose top level is not an object, such as "[]", is also reported as NotJSON.
  if (!document || !document->is_object()) throw E(E::NotJSON{});

  PolicyPack pack;
  try {
    pack = fromJson(*document);
  } catch (const JsonError& e) {
    // Only the key is passed on, so the path that readArrayStrict puts together is what locates
    // the failure.
    throw E::from(e.key());
  }
  // The structure has been read by now, so a pack with both a malformed field and a foreign
  // version is reported for the field.
  if (pack.schemaVersion != currentSchemaVersion) throw E(E::UnsupportedSchemaVersion{pack.schemaVersion});
  if (isBlank(pack.name)) throw E(E::EmptyName{});
  // The list sizes are checked before the field lengths, which bounds the loops below.
  if (pack.rules.size() > maxRules) {
    throw E(E::TooManyRules{static_cast<std::int64_t>(pack.rules.size()), static_cast<std::int64_t>(maxRules)});
  }
  if (pack.hostProfiles.size() > maxHostProfiles) {
    throw E(E::TooManyHostProfiles{static_cast<std::int64_t>(pack.hostProfiles.size()),
                                   static_cast<std::int64_t>(maxHostProfiles)});
  }
  auto check = [](const std::string& value, const char* field) {
    // Length is counted in graphemes, not bytes, so an accented letter counts once; a field of
    // exactly the maximum passes.
    if (text::graphemeCount(value) > maxFieldLength) {
      throw E(E::FieldTooLong{field, static_cast<std::int64_t>(maxFieldLength)});
    }
  };
  check(pack.name, "name");
  for (const auto& rule : pack.rules) {
    check(rule.pattern, "rule.pattern");
    check(rule.message, "rule.message");
  }
  for (const auto& host : pack.hostProfiles) {
    check(host.pattern, "host.pattern");
    check(host.label, "host.label");
  }
  return pack;
}

std::optional<PolicyPack> PolicyPack::lenientlyDecoded(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto version = json::lenientInt(value, "schemaVersion");
  // Another version is refused outright, not read in part, since its fields may mean something
  // else.
  if (!version || *version != currentSchemaVersion) return std::nullopt;
  auto name = json::lenientString(value, "name");
  if (!name || isBlank(*name)) return std::nullopt;

  PolicyPack pack;
  pack.schemaVersion = currentSchemaVersion;
  pack.name = *name;
  if (auto floorName = json::lenientString(value, "floor")) pack.floor = safetyProfileFromStoredName(*floorName);
  pack.forceEnforcement = json::lenientBool(value, "forceEnforcement").value_or(false);
  pack.rules = readArrayLenient<PolicyRule>(value, "rules", PolicyRule::fromJson);
  pack.hostProfiles = readArrayLenient<HostSafetyProfile>(value, "hostProfiles", HostSafetyProfile::fromJson);
  return pack;
}

// Any exception becomes an empty text. A pack that was written is at least a JSON object, so
// callers can take an empty result as failure.
std::string PolicyPack::exportData() const {
  try {
    return json::dump(toJson(), /*pretty=*/true);
  } catch (...) {
    return {};
  }
}

}  // namespace korvex
