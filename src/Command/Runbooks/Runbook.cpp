/*
 * Converts runbooks to and from the JSON list they are stored as. Encoding builds ordered objects,
 * so keys come out in the order they are assigned; decoding checks each field as it reads it. The
 * first bad field throws, so one damaged runbook makes the whole decode fail and the caller gets
 * no partial list.
 */
#include "Command/Runbooks/Runbook.hpp"

#include "Platform/Iso8601.hpp"
#include "Platform/Json.hpp"

namespace korvex {

std::vector<std::string> Runbook::commands() const {
  std::vector<std::string> out;
  out.reserve(steps.size());
  for (const auto& step : steps) out.push_back(step.command);
  return out;
}

namespace RunbookCoding {
namespace {

using json::Json;
using json::JsonError;

// Two checks: the field must be a string, then parse as a UUID. Both failures name the key, so the
// message points at the field.
Uuid requireUuid(const Json& object, const std::string& key) {
  const std::string text = json::requireString(object, key);
  auto id = Uuid::parse(text);
  if (!id) throw JsonError(JsonError::Kind::wrongType, key, key + " is not a UUID.");
  return *id;
}

// Only the "Z" form is ours: an offset or a fraction means another writer.
Runbook::Date requireDate(const Json& object, const std::string& key) {
  const std::string text = json::requireString(object, key);
  // The length is tested along with the Z: 2025-06-01T08:30:00Z has exactly 20 characters, while
  // the same time ending in +00:00 has 25 and is refused. An impossible date that passes the shape
  // test is left to the parser.
  auto date = text.size() == 20 && text.back() == 'Z' ? iso8601::parseInternetDateTime(text) : std::nullopt;
  if (!date) throw JsonError(JsonError::Kind::wrongType, key, key + " is not a date of the form 2025-06-01T08:30:00Z.");
  return *date;
}

}  // namespace

std::string encode(const std::vector<Runbook>& runbooks) {
  json::OrderedJson list = json::OrderedJson::array();
  for (const auto& runbook : runbooks) {
    json::OrderedJson object;
    object["id"] = runbook.id.toString();
    object["name"] = runbook.name;
    // The key is left out when there is no description, which `decode` reads back through
    // `optionalString`; an empty description is still written.
    if (runbook.description) object["description"] = *runbook.description;
    json::OrderedJson steps = json::OrderedJson::array();
    for (const auto& step : runbook.steps) {
      json::OrderedJson s;
      s["id"] = step.id.toString();
      s["command"] = step.command;
      steps.push_back(std::move(s));
    }
    object["steps"] = std::move(steps);
    object["createdAt"] = iso8601::formatInternetDateTime(runbook.createdAt);
    object["updatedAt"] = iso8601::formatInternetDateTime(runbook.updatedAt);
    list.push_back(std::move(object));
  }
  return json::dump(list);
}

std::vector<Runbook> decode(std::string_view text) {
  // Size and nesting are limited in the parser itself, before any field is looked at. The format
  // needs only four levels: list, runbook, steps, step.
  const Json root = json::parse(text, json::Limits{.maxBytes = maxFileBytes, .maxDepth = 16});
  if (!root.is_array()) throw JsonError(JsonError::Kind::wrongType, "", "runbooks.json does not hold a list.");
  std::vector<Runbook> out;
  out.reserve(root.size());
  for (const auto& object : root) {
    if (!object.is_object()) throw JsonError(JsonError::Kind::wrongType, "", "A runbook is not an object.");
    Runbook runbook;
    runbook.id = requireUuid(object, "id");
    runbook.name = json::requireString(object, "name");
    runbook.description = json::optionalString(object, "description");
    // The order of the array is the order of the steps, and an empty array gives a runbook without
    // steps.
    for (const auto& step : json::requireArray(object, "steps")) {
      if (!step.is_object()) throw JsonError(JsonError::Kind::wrongType, "steps", "A step is not an object.");
      runbook.steps.push_back(RunbookStep{requireUuid(step, "id"), json::requireString(step, "command")});
    }
    runbook.createdAt = requireDate(object, "createdAt");
    runbook.updatedAt = requireDate(object, "updatedAt");
    out.push_back(std::move(runbook));
  }
  return out;
}

}  // namespace RunbookCoding
}  // namespace korvex
