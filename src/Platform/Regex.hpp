#pragma once
// ICU regular expressions over UTF-8 text. A pattern is compiled once and is
// safe to use from any thread; a pattern that cannot be built matches
// nothing, so a bad rule can never make the caller fail. Match positions are
// byte offsets into the subject as the caller passed it, invalid UTF-8 and
// all (it is searched with each invalid sequence read as U+FFFD); offsets
// passed in are the caller's too. `replaceAll` answers repaired text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct RegexOptions {
  bool caseInsensitive = false;
  bool multiline = false;  // ^ and $ at line ends
  bool dotMatchesAll = false;
};

struct RegexMatch {
  struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool matched = false;
  };
  std::vector<Group> groups;  // group 0 is the whole match

  std::size_t begin() const { return groups.empty() ? 0 : groups[0].begin; }
  std::size_t end() const { return groups.empty() ? 0 : groups[0].end; }
  bool hasGroup(std::size_t i) const { return i < groups.size() && groups[i].matched; }
  // The text of group `i` within `subject` (empty when it did not take part).
  std::string_view text(std::string_view subject, std::size_t i = 0) const {
    if (!hasGroup(i)) return {};
    return subject.substr(groups[i].begin, groups[i].end - groups[i].begin);
  }
};

class Regex {
 public:
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  bool isValid() const { return impl_ != nullptr; }
  const std::string& pattern() const { return pattern_; }

  bool matches(std::string_view subject) const;  // found anywhere
  bool matchesWhole(std::string_view subject) const;
  std::optional<RegexMatch> firstMatch(std::string_view subject, std::size_t from = 0) const;
  std::vector<RegexMatch> allMatches(std::string_view subject) const;
  // `replacement` uses ICU's "$1" template syntax.
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;

 private:
  friend class RegexCursor;
  struct Impl;
  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

// One subject prepared once for many anchored attempts of one pattern: each
// costs what the pattern reads from its start, not a pass over the subject
// (a search of a slice would first check and convert the whole slice).
// `subject` must outlive the cursor.
class RegexCursor {
 public:
  RegexCursor(const Regex& regex, std::string_view subject);
  ~RegexCursor();
  RegexCursor(const RegexCursor&) = delete;
  RegexCursor& operator=(const RegexCursor&) = delete;

  // The match that begins exactly at byte `at`, if any.
  std::optional<RegexMatch> matchAt(std::size_t at);
  // Whether ICU gave up on a search (stack or time limit): such a search
  // answered "no match" without knowing.
  bool gaveUp() const { return gaveUp_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool gaveUp_ = false;
};

// A pattern built on first use, safely when two threads ask at once, for the
// constant tables of rules: `static LazyRegex r("…"); r->matches(s)`.
class LazyRegex {
 public:
  explicit LazyRegex(const char* pattern, RegexOptions options = {}) : pattern_(pattern), options_(options) {}
  const Regex& get() const {
    std::call_once(once_, [this] { regex_ = std::make_unique<Regex>(pattern_, options_); });
    return *regex_;
  }
  const Regex* operator->() const { return &get(); }
  const Regex& operator*() const { return get(); }

 private:
  const char* pattern_;
  RegexOptions options_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<Regex> regex_;
};

// How many matches on this thread could not run to their end (ICU stopped
// them: stack or time limit). Such a search answers "no match", so a caller
// that must not read that as an answer compares this count around its work.
std::uint64_t regexRunFailures();

// Escapes `literal` so that it matches itself inside a pattern.
std::string regexEscape(std::string_view literal);

}  // namespace korvex
