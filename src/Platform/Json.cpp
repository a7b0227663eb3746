/*
 * Reads and writes JSON through nlohmann::json and reports read failures as JsonError. A text
 * first passes `checkLimits`, whose bracket scan needs no parser, and only then reaches the
 * library. The typed readers look keys up through `find`; strict ones throw on an absent or
 * mistyped value, optional ones take absent or null as nothing, and lenient ones answer nothing
 * for a wrong type too. Whole numbers go through `asInt` in all three families, so they agree on
 * what counts as one.
 */
#include "Platform/Json.hpp"

#include <algorithm>
#include <cmath>

namespace korvex::json {

namespace {

// The size test comes first and spares an oversized text the depth scan. Both bounds are
// inclusive: with the default limits a depth of 512 passes and 513 fails.
void checkLimits(std::string_view text, const Limits& limits) {
  if (text.size() > limits.maxBytes)
    throw JsonError(JsonError::Kind::tooLarge, "",
                    "The document is larger than " + std::to_string(limits.maxBytes) + " bytes.");
  if (nestingDepth(text, limits.maxDepth) > limits.maxDepth)
    throw JsonError(JsonError::Kind::tooDeep, "",
                    "The document is nested deeper than " + std::to_string(limits.maxDepth) + " levels.");
}

template <typename J>
J parseWith(std::string_view text, const Limits& limits) {
  checkLimits(text, limits);
  try {
    return J::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Library exceptions are translated here, so `tryParse` and other callers need to know only
    // JsonError.
    throw JsonError(JsonError::Kind::syntax, "", e.what());
  }
}

// The pointer leads into `object` and lasts only as long as that entry. A document that is not an
// object looks like one without the key.
const Json* find(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(const std::string& key, const char* expected) {
  throw JsonError(JsonError::Kind::wrongType, key, "The value of \"" + key + "\" is not " + expected + ".");
}

// A float without a fraction counts: 3.0 reads as 3, while 3.5 gives nothing.
std::optional<std::int64_t> asInt(const Json& v) {
  if (v.is_number_integer()) {
    // is_number_integer holds for unsigned values too, and one above INT64_MAX would not fit the
    // signed result.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The bounds stay a little inside 2^63 (about 9.22e18) on both sides, beyond which the cast
    // from double would be undefined.
    if (std::isfinite(d) && std::floor(d) == d && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// With bounds 1 and 10, the value 10 passes, 11 is outOfRange and 2.5 is wrongType.
std::int64_t checkedInt(const Json& v, const std::string& key, std::int64_t min, std::int64_t max) {
  auto i = asInt(v);
  if (!i) wrongType(key, "a whole number");
  if (*i < min || *i > max)
    throw JsonError(JsonError::Kind::outOfRange, key,
                    "The value of \"" + key + "\" is outside " + std::to_string(min) + "…" + std::to_string(max) + ".");
  return *i;
}

}  // namespace

namespace {

// Every bracket outside strings, with the depth it leaves, until `onBracket`
// answers false.
template <class OnBracket>
void walkBrackets(std::string_view text, OnBracket&& onBracket) {
  // For `[1,{"a":2}]` the reported depths are 1, 2, 1, 0.
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (!onBracket(++depth)) return;
        break;
      case ']':
      case '}':
        // The depth is unsigned: a stray closing bracket at 0 would otherwise wrap it round to a
        // huge value.
        if (depth > 0) --depth;
        if (!onBracket(depth)) return;
        break;
      default: break;
    }
  }
}

}  // namespace

// With `stopAt` 2, "[[[[" answers 3: past the bound, the result says only that it was exceeded.
std::size_t nestingDepth(std::string_view text, std::size_t stopAt) {
  std::size_t deepest = 0;
  walkBrackets(text, [&](std::size_t depth) {
    deepest = std::max(deepest, depth);
    return deepest <= stopAt;
  });
  return deepest;
}

// An opening bracket reports at least 1, so a depth of 0 can come only from a closing one, and the
// walk ends there.
bool closesAValue(std::string_view text) {
  bool closed = false;
  walkBrackets(text, [&](std::size_t depth) {
    closed = depth == 0;
    return !closed;
  });
  return closed;
}

Json parse(std::string_view text, const Limits& limits) { return parseWith<Json>(text, limits); }
OrderedJson parseOrdered(std::string_view text, const Limits& limits) { return parseWith<OrderedJson>(text, limits); }

std::optional<Json> tryParse(std::string_view text, const Limits& limits) {
  try {
    return parse(text, limits);
  } catch (const JsonError&) {
    return std::nullopt;
  }
}

std::string dump(const Json& value, bool pretty) {
  // An indent of -1 gives one compact line, and `false` leaves non-ASCII text unescaped. The
  // replace handler is needed because the library by default throws on invalid UTF-8.
  return value.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}
std::string dump(const OrderedJson& value, bool pretty) {
  return value.dump(pretty ? 2 : -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The reference leads into `object`, which must outlive it; the same holds for `requireObject` and
// `requireArray`.
const Json& require(const Json& object, const std::string& key) {
  if (!object.is_object()) throw JsonError(JsonError::Kind::wrongType, key, "The document is not an object.");
  const Json* v = find(object, key);
  if (!v) throw JsonError(JsonError::Kind::missingKey, key, "The key \"" + key + "\" is missing.");
  return *v;
}

std::string requireString(const Json& object, const std::string& key) {
  const Json& v = require(object, key);
  if (!v.is_string()) wrongType(key, "a string");
  return v.get<std::string>();
}

bool requireBool(const Json& object, const std::string& key) {
  const Json& v = require(object, key);
  if (!v.is_boolean()) wrongType(key, "true or false");
  return v.get<bool>();
}

std::int64_t requireInt(const Json& object, const std::string& key, std::int64_t min, std::int64_t max) {
  return checkedInt(require(object, key), key, min, max);
}

// Integers are accepted and converted; beyond 2^53 the double may be rounded.
double requireNumber(const Json& object, const std::string& key) {
  const Json& v = require(object, key);
  if (!v.is_number()) wrongType(key, "a number");
  return v.get<double>();
}

const Json& requireObject(const Json& object, const std::string& key) {
  const Json& v = require(object, key);
  if (!v.is_object()) wrongType(key, "an object");
  return v;
}

const Json& requireArray(const Json& object, const std::string& key) {
  const Json& v = require(object, key);
  if (!v.is_array()) wrongType(key, "a list");
  return v;
}

std::optional<std::string> optionalString(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  // Null is tested before the type, so a null value counts as absent while a number still throws.
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a string");
  return v->get<std::string>();
}

std::optional<bool> optionalBool(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "true or false");
  return v->get<bool>();
}

std::optional<std::int64_t> optionalInt(const Json& object, const std::string& key, std::int64_t min,
                                        std::int64_t max) {
  const Json* v = find(object, key);
  if (!v || v->is_null()) return std::nullopt;
  return checkedInt(*v, key, min, max);
}

std::optional<double> optionalNumber(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) wrongType(key, "a number");
  return v->get<double>();
}

std::optional<std::string> lenientString(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> lenientBool(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::int64_t> lenientInt(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  if (!v) return std::nullopt;
  // No type test is needed first, as `asInt` answers nothing for anything but a whole number.
  return asInt(*v);
}

std::optional<double> lenientNumber(const Json& object, const std::string& key) {
  const Json* v = find(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

}  // namespace korvex::json
