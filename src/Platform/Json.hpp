#pragma once
// JSON with the limits the stores need: size and nesting are checked before
// parsing, readers are strict and name the failing key, and writers never
// emit invalid UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvex::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

struct Limits {
  std::size_t maxBytes = 5'000'000;
  std::size_t maxDepth = 512;
};

// A failure to read a document, carrying the failing key path where known.
class JsonError : public std::runtime_error {
 public:
  enum class Kind { tooLarge, tooDeep, syntax, missingKey, wrongType, outOfRange };
  JsonError(Kind kind, std::string key, const std::string& message)
      : std::runtime_error(message), kind_(kind), key_(std::move(key)) {}
  Kind kind() const { return kind_; }
  const std::string& key() const { return key_; }

 private:
  Kind kind_;
  std::string key_;
};

// Deepest nesting of arrays and objects, scanning bytes outside strings; stops
// counting once `stopAt` is exceeded, so a hostile input costs one pass.
std::size_t nestingDepth(std::string_view text, std::size_t stopAt = SIZE_MAX);
// Whether an array or object opened in `text` also closes in it (brackets
// outside strings): a piece that does holds at least one whole value.
bool closesAValue(std::string_view text);

// Throws JsonError (tooLarge, tooDeep, syntax).
Json parse(std::string_view text, const Limits& limits = {});
OrderedJson parseOrdered(std::string_view text, const Limits& limits = {});
// Answers nothing instead of throwing.
std::optional<Json> tryParse(std::string_view text, const Limits& limits = {});

// Writers: invalid UTF-8 in strings becomes U+FFFD. Pretty output uses two
// spaces; nlohmann::json keeps object keys sorted, ordered_json keeps the
// insertion order.
std::string dump(const Json& value, bool pretty = false);
std::string dump(const OrderedJson& value, bool pretty = false);

// --- Strict typed readers: throw JsonError naming `key`. ---------------------

const Json& require(const Json& object, const std::string& key);
std::string requireString(const Json& object, const std::string& key);
bool requireBool(const Json& object, const std::string& key);
std::int64_t requireInt(const Json& object, const std::string& key, std::int64_t min = INT64_MIN,
                        std::int64_t max = INT64_MAX);
double requireNumber(const Json& object, const std::string& key);
const Json& requireObject(const Json& object, const std::string& key);
const Json& requireArray(const Json& object, const std::string& key);

// Optional keys: absent and null both answer nothing; a present value of the
// wrong type still throws.
std::optional<std::string> optionalString(const Json& object, const std::string& key);
std::optional<bool> optionalBool(const Json& object, const std::string& key);
std::optional<std::int64_t> optionalInt(const Json& object, const std::string& key, std::int64_t min = INT64_MIN,
                                        std::int64_t max = INT64_MAX);
std::optional<double> optionalNumber(const Json& object, const std::string& key);

// Lenient readers for settings read back tolerantly: a missing or mistyped
// value answers nothing.
std::optional<std::string> lenientString(const Json& object, const std::string& key);
std::optional<bool> lenientBool(const Json& object, const std::string& key);
std::optional<std::int64_t> lenientInt(const Json& object, const std::string& key);
std::optional<double> lenientNumber(const Json& object, const std::string& key);

}  // namespace korvex::json
