/*
 * Keeps a bounded list of gate decisions in memory, tells an observer when it changes and passes
 * records on to the audit store if one is set. record makes an entry and answers its random id,
 * and recordExit later uses that id to add the exit code, so the two come in that order. The JSON
 * functions and the audit store take their decision texts from one table.
 */
#include "KorvexSafety/Audit/SecurityLog.hpp"

#include "KorvexSafety/Audit/AuditLogStore.hpp"
#include "Platform/Json.hpp"

namespace korvex {

namespace {
// Read in both directions: toJson writes these texts and fromJson looks them up, so after a change
// of wording, entries saved with the old text no longer load.
constexpr std::pair<SecurityLog::Decision, std::string_view> kDecisionTexts[] = {
    {SecurityLog::Decision::ran, "Ran"},
    {SecurityLog::Decision::confirmed, "Confirmed & ran"},
    {SecurityLog::Decision::blocked, "Blocked"},
    {SecurityLog::Decision::dryRun, "Dry run — not executed"},
    {SecurityLog::Decision::declined, "Declined by user"},
};
}  // namespace

std::string_view SecurityLog::text(Decision decision) {
  for (const auto& [d, t] : kDecisionTexts) {
    if (d == decision) return t;
  }
  return "Ran";
}

std::optional<SecurityLog::Decision> SecurityLog::decisionFromText(std::string_view text) {
  for (const auto& [d, t] : kDecisionTexts) {
    if (t == text) return d;
  }
  return std::nullopt;
}

nlohmann::ordered_json SecurityLog::Entry::toJson() const {
  nlohmann::ordered_json out;
  out["id"] = id.toString();
  out["date"] = AuditLogStore::millisSince1970(date);
  out["command"] = command;
  out["tier"] = rawValue(tier);
  out["aiAuthored"] = aiAuthored;
  out["decision"] = std::string(text(decision));
  if (sessionID) out["sessionID"] = sessionID->toString();
  if (exitCode) out["exitCode"] = *exitCode;
  return out;
}

SecurityLog::Entry SecurityLog::Entry::fromJson(const nlohmann::json& value) {
  using json::JsonError;
  auto uuid = [](const std::string& text, const char* key) {
    auto parsed = Uuid::parse(text);
    if (!parsed) throw JsonError(JsonError::Kind::outOfRange, key, "Not a UUID.");
    return *parsed;
  };
  Entry e;
  e.id = uuid(json::requireString(value, "id"), "id");
  // toJson rounds the date to milliseconds, so an entry read back can differ from the original by
  // a fraction of one and then compares unequal.
  e.date = std::chrono::system_clock::time_point(std::chrono::milliseconds(json::requireInt(value, "date")));
  e.command = json::requireString(value, "command");
  e.tier = tierFromJson(json::require(value, "tier"));
  e.aiAuthored = json::requireBool(value, "aiAuthored");
  auto decision = decisionFromText(json::requireString(value, "decision"));
  if (!decision) throw JsonError(JsonError::Kind::outOfRange, "decision", "Unknown decision.");
  e.decision = *decision;
  if (auto s = json::optionalString(value, "sessionID")) e.sessionID = uuid(*s, "sessionID");
  if (auto code = json::optionalInt(value, "exitCode", INT32_MIN, INT32_MAX)) {
    e.exitCode = static_cast<std::int32_t>(*code);
  }
  return e;
}

Uuid SecurityLog::record(std::string command, RiskAssessment::Tier tier, bool aiAuthored, Decision decision,
                         std::optional<Uuid> sessionID) {
  Entry entry{
      Uuid::random(), std::chrono::system_clock::now(), std::move(command), tier, aiAuthored, decision, sessionID,
      std::nullopt};
  entries_.push_back(entry);
  // With 251 entries, end() - 250 points at the second one, so just the oldest goes.
  if (entries_.size() > maxEntries) entries_.erase(entries_.begin(), entries_.end() - maxEntries);
  changed();
  // This passes the local entry, not the one in the list, so the line is still queued if the
  // observer has just cleared the list.
  if (store_) store_->appendDecision(entry);
  return entry.id;
}

void SecurityLog::recordExit(const Uuid& id, std::int32_t exitCode) {
  // A recent id sits near the end, so the walk starts there.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->id != id) continue;
    it->exitCode = exitCode;
    changed();
    if (store_) store_->appendExit(id, exitCode, std::chrono::system_clock::now());
    return;
  }
}

void SecurityLog::clear() {
  entries_.clear();
  changed();
}

}  // namespace korvex
