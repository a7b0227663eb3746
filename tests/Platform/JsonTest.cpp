/*
 * Exercises parsing, reading and writing of JSON through the korvex::json functions. Parsing
 * enforces size and depth limits and reports failures as a JsonError with a kind. Strict readers
 * throw that error and name the key, while lenient readers answer with an empty value instead.
 * Writing must give text that parses again, even from strings with broken UTF-8.
 */
#include <gtest/gtest.h>

#include "Platform/Json.hpp"

namespace korvex::json {
namespace {

// Other exception types pass through. When nothing is thrown the returned kind is only a filler:
// the recorded failure fails the test even where syntax was expected.
JsonError::Kind kindOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const JsonError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no JsonError thrown";
  return JsonError::Kind::syntax;
}

TEST(Json, LimitsAreCheckedBeforeParsing) {
  // A hundred and one spaces would also be a syntax error, so tooLarge shows that the size is
  // looked at first.
  EXPECT_EQ(kindOf([] { parse(std::string(101, ' '), {.maxBytes = 100}); }), JsonError::Kind::tooLarge);
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(kindOf([&] { parse(deep, {.maxDepth = 512}); }), JsonError::Kind::tooDeep);
  // The limit is inclusive: exactly 512 levels still parse.
  EXPECT_NO_THROW(parse(std::string(512, '[') + std::string(512, ']'), {.maxDepth = 512}));
  // Brackets inside strings do not count, escaped quotes do not end them.
  EXPECT_EQ(nestingDepth(R"({"a":"[[[\"[[[","b":[1]})"), 2u);
  EXPECT_EQ(kindOf([] { parse("{\"a\":"); }), JsonError::Kind::syntax);
  EXPECT_EQ(kindOf([] { parse("{\"a\":\"\xFF\"}"); }), JsonError::Kind::syntax);  // invalid UTF-8
  EXPECT_FALSE(tryParse("nope"));
  EXPECT_TRUE(tryParse("{}"));
}

TEST(Json, StrictReadersNameTheKey) {
  const Json doc = parse(R"({"n": 7, "big": 1e30, "f": 2.5, "s": "x", "b": false, "nul": null, "o": {}, "a": []})");
  EXPECT_EQ(requireInt(doc, "n", 0, 10), 7);
  EXPECT_EQ(requireString(doc, "s"), "x");
  EXPECT_FALSE(requireBool(doc, "b"));
  EXPECT_TRUE(requireObject(doc, "o").is_object());
  EXPECT_TRUE(requireArray(doc, "a").is_array());
  struct Bad {
    std::function<void()> read;
    JsonError::Kind kind;
    const char* key;
  };
  // 7 lies below the minimum of 8. 1e30 is whole but fits no 64-bit integer, so it counts as a
  // wrong type, not as out of range. A required key holding null is present with the wrong type,
  // not missing, and an optional key still throws when its value has another type.
  const Bad bad[] = {
      {[&] { requireInt(doc, "n", 8, 10); }, JsonError::Kind::outOfRange, "n"},
      {[&] { requireInt(doc, "f"); }, JsonError::Kind::wrongType, "f"},
      {[&] { requireInt(doc, "big"); }, JsonError::Kind::wrongType, "big"},
      {[&] { requireString(doc, "missing"); }, JsonError::Kind::missingKey, "missing"},
      {[&] { requireBool(doc, "s"); }, JsonError::Kind::wrongType, "s"},
      {[&] { requireString(doc, "nul"); }, JsonError::Kind::wrongType, "nul"},
      {[&] { optionalString(doc, "n"); }, JsonError::Kind::wrongType, "n"},
  };
  for (const auto& b : bad) {
    try {
      b.read();
      // Reached only if the reader returned without throwing.
      ADD_FAILURE() << b.key;
    } catch (const JsonError& e) {
      EXPECT_EQ(e.kind(), b.kind) << b.key;
      EXPECT_EQ(e.key(), b.key);
      EXPECT_NE(std::string(e.what()).find(b.key), std::string::npos);
    }
  }
  // Null and absence are both "not there" for optional keys.
  EXPECT_FALSE(optionalString(doc, "nul"));
  EXPECT_FALSE(optionalString(doc, "absent"));
  EXPECT_EQ(optionalInt(doc, "n"), 7);
  EXPECT_EQ(optionalInt(parse(R"({"w": 3.0})"), "w"), 3);  // whole floats are integers
}

TEST(Json, LenientReadersNeverThrow) {
  const Json doc = parse(R"({"s": 1, "b": "yes", "n": "7"})");
  EXPECT_FALSE(lenientString(doc, "s"));
  EXPECT_FALSE(lenientBool(doc, "b"));
  // The string "7" is not converted to a number.
  EXPECT_FALSE(lenientInt(doc, "n"));
  // A document that is not an object gives an empty result too.
  EXPECT_FALSE(lenientString(Json::array(), "s"));
  EXPECT_EQ(lenientInt(doc, "s"), 1);
}

TEST(Json, WritersNeverEmitInvalidUtf8) {
  Json j;
  // E2 80 begins a three-byte character that never ends. Both bytes together become one U+FFFD,
  // which is EF BF BD.
  j["text"] = std::string("ok \xE2\x80 torn");
  const std::string out = dump(j);
  EXPECT_EQ(out, "{\"text\":\"ok \xEF\xBF\xBD torn\"}");
  EXPECT_NO_THROW(parse(out));
  // Plain json sorts keys; ordered_json keeps the order written.
  EXPECT_EQ(dump(parse(R"({"b":1,"a":2})")), R"({"a":2,"b":1})");
  EXPECT_EQ(dump(parseOrdered(R"({"b":1,"a":2})")), R"({"b":1,"a":2})");
  EXPECT_EQ(dump(parse(R"({"a":[1]})"), true), "{\n  \"a\": [\n    1\n  ]\n}");
}

}  // namespace
}  // namespace korvex::json
