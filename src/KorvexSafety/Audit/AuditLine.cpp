/*
 * Turns an audit record into one fixed JSON text and reads it back. A single writer produces both
 * the text that gets hashed and the text that is stored, so the two differ only in the hash field.
 * Reading checks the shape of the fields but not the chain, which the store verifies by rebuilding
 * both texts from the parsed line.
 */
#include "KorvexSafety/Audit/AuditLine.hpp"

#include "Platform/Json.hpp"

namespace korvex {

namespace {

void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative, pass the test for control
  // characters and get escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Writes `"key":` with the separating comma; keys arrive in sorted order.
struct ObjectWriter {
  std::string& out;
  bool first = true;
  void key(std::string_view k) {
    out += first ? '{' : ',';
    first = false;
    out += '"';
    out += k;
    out += "\":";
  }
  void finish() { out += first ? "{}" : "}"; }
};

}  // namespace

// The sorted order is kept by hand, so a new field must go in at its alphabetical place. Any
// change to these bytes makes the store's scan reject files already written.
std::string AuditLine::canonical(bool withHash) const {
  std::string out;
  out.reserve(160 + (command ? command->size() : 0));
  ObjectWriter w{out};
  // Tests presence, not value: false is written as "ai":false, while an unset field leaves no key,
  // and the two hash differently.
  if (ai) {
    w.key("ai");
    out += *ai ? "true" : "false";
  }
  if (command) {
    w.key("command");
    appendString(out, *command);
  }
  if (decision) {
    w.key("decision");
    appendString(out, *decision);
  }
  if (exit) {
    w.key("exit");
    out += std::to_string(*exit);
  }
  if (withHash) {
    w.key("hash");
    appendString(out, hash);
  }
  w.key("id");
  appendString(out, id);
  w.key("kind");
  appendString(out, text(kind));
  w.key("prevHash");
  appendString(out, prevHash);
  w.key("seq");
  out += std::to_string(seq);
  if (session) {
    w.key("session");
    appendString(out, *session);
  }
  if (tier) {
    w.key("tier");
    out += std::to_string(*tier);
  }
  w.key("ts");
  out += std::to_string(ts);
  w.finish();
  return out;
}

std::string AuditLine::payloadData() const { return canonical(false); }
std::string AuditLine::canonicalText() const { return canonical(true); }

nlohmann::json AuditLine::toJson() const { return nlohmann::json::parse(canonicalText()); }

AuditLine AuditLine::fromJson(const nlohmann::json& value) {
  using json::JsonError;
  if (!value.is_object()) throw JsonError(JsonError::Kind::wrongType, "", "An audit line must be an object.");
  AuditLine line;
  line.seq = json::requireInt(value, "seq");
  const std::string kind = json::requireString(value, "kind");
  if (kind == "decision") {
    line.kind = Kind::decision;
  } else if (kind == "exit") {
    line.kind = Kind::exit;
  } else {
    // Refused rather than defaulted, since text() would write a different kind back.
    throw JsonError(JsonError::Kind::outOfRange, "kind", "Unknown line kind.");
  }
  line.id = json::requireString(value, "id");
  line.ts = json::requireInt(value, "ts");
  line.command = json::optionalString(value, "command");
  line.tier = json::optionalInt(value, "tier");
  line.ai = json::optionalBool(value, "ai");
  line.decision = json::optionalString(value, "decision");
  line.session = json::optionalString(value, "session");
  if (auto e = json::optionalInt(value, "exit", INT32_MIN, INT32_MAX)) line.exit = static_cast<std::int32_t>(*e);
  line.prevHash = json::requireString(value, "prevHash");
  // Taken as read, not recomputed here.
  line.hash = json::requireString(value, "hash");
  return line;
}

}  // namespace korvex
