#include "Platform/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>

#include "Platform/IcuBridge.hpp"
#include "Platform/Text.hpp"
#include "Platform/Utf8.hpp"

namespace korvex {

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// ICU reports positions in the native indexing of the UText it searched; a
// UTF-8 UText makes them byte offsets. Invalid input is searched repaired
// (each invalid sequence as U+FFFD), and every position crosses between the
// caller's bytes and the repaired ones through two offset maps, so matches
// always slice the text the caller passed.
struct Utf8Subject {
  std::string storage;
  std::string_view view;
  UText* text = nullptr;
  // Only for invalid input: repaired offset → caller's, and caller's →
  // repaired (an offset inside an invalid sequence goes to its mark).
  std::vector<std::size_t> toCaller, toRepaired;

  explicit Utf8Subject(std::string_view s) {
    if (text::isValidUtf8(s)) {
      view = s;
    } else {
      repair(s);
      view = storage;
    }
    UErrorCode status = U_ZERO_ERROR;
    text = utext_openUTF8(nullptr, view.data(), static_cast<int64_t>(view.size()), &status);
    if (U_FAILURE(status)) text = nullptr;
  }
  ~Utf8Subject() {
    if (text) utext_close(text);
  }
  Utf8Subject(const Utf8Subject&) = delete;
  Utf8Subject& operator=(const Utf8Subject&) = delete;

  std::size_t callerOffset(std::size_t repaired) const {
    return toCaller.empty() ? repaired : toCaller[std::min(repaired, toCaller.size() - 1)];
  }
  std::size_t repairedOffset(std::size_t caller) const {
    return toRepaired.empty() ? caller : toRepaired[std::min(caller, toRepaired.size() - 1)];
  }
  // Whether a caller's offset begins a character (or the end), not the
  // inside of an invalid sequence.
  bool isBoundary(std::size_t caller) const { return callerOffset(repairedOffset(caller)) == caller; }

 private:
  void repair(std::string_view s) {
    storage.reserve(s.size() + 16);
    toCaller.reserve(s.size() + 16);
    toRepaired.resize(s.size() + 1);
    std::size_t i = 0;
    while (i < s.size()) {
      const auto d = text::decodeUtf8At(s, i);
      const std::size_t at = storage.size();
      for (std::size_t k = 0; k < d.length; ++k) toRepaired[i + k] = d.valid ? at + k : at;
      if (d.valid)
        storage.append(s.substr(i, d.length));
      else
        storage.append("\xEF\xBF\xBD");
      for (std::size_t k = at; k < storage.size(); ++k) toCaller.push_back(d.valid ? i + (k - at) : i);
      i += d.length;
    }
    toRepaired[s.size()] = storage.size();
    toCaller.push_back(s.size());
  }
};

RegexMatch collect(icu::RegexMatcher& m, const Utf8Subject& subject) {
  RegexMatch out;
  const int32_t count = m.groupCount();
  out.groups.resize(static_cast<std::size_t>(count) + 1);
  for (int32_t g = 0; g <= count; ++g) {
    UErrorCode status = U_ZERO_ERROR;
    const int64_t b = m.start64(g, status);
    const int64_t e = m.end64(g, status);
    if (U_SUCCESS(status) && b >= 0) {
      out.groups[static_cast<std::size_t>(g)] = {subject.callerOffset(static_cast<std::size_t>(b)),
                                                 subject.callerOffset(static_cast<std::size_t>(e)), true};
    }
  }
  return out;
}

thread_local std::uint64_t runFailures = 0;

// Answers whether the search found a match; a search that failed to run is
// counted and finds nothing. The search runs before its status is read
// (arguments of one call are evaluated in no fixed order).
bool found(bool hit, UErrorCode status) {
  if (U_FAILURE(status)) {
    ++runFailures;
    return false;
  }
  return hit;
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& p, Utf8Subject& subject) {
  if (!subject.text) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(p.matcher(status));
  if (U_FAILURE(status) || !m) return nullptr;
  m->reset(subject.text);
  return m;
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern_(pattern) {
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotMatchesAll) flags |= UREGEX_DOTALL;
  UErrorCode status = U_ZERO_ERROR;
  UParseError perr;
  std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu_bridge::toUnicode(pattern), flags, perr, status));
  if (U_SUCCESS(status) && p) impl_ = std::make_unique<Impl>(Impl{std::move(p)});
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matches(std::string_view subject) const { return firstMatch(subject).has_value(); }

bool Regex::matchesWhole(std::string_view subject) const {
  if (!impl_) return false;
  Utf8Subject s(subject);
  auto m = matcherFor(*impl_->pattern, s);
  if (!m) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool r = m->matches(status);
  return found(r, status);
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view subject, std::size_t from) const {
  if (!impl_) return std::nullopt;
  Utf8Subject s(subject);
  auto m = matcherFor(*impl_->pattern, s);
  if (!m) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (from > subject.size()) return std::nullopt;
  // From inside an invalid sequence, the search starts after its mark.
  const std::size_t start = s.repairedOffset(from) + (s.isBoundary(from) ? 0 : 3);
  const bool hit = m->find(static_cast<int64_t>(start), status);
  if (!found(hit, status)) return std::nullopt;
  return collect(*m, s);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view subject) const {
  std::vector<RegexMatch> out;
  if (!impl_) return out;
  Utf8Subject s(subject);
  auto m = matcherFor(*impl_->pattern, s);
  if (!m) return out;
  UErrorCode status = U_ZERO_ERROR;
  for (;;) {
    const bool hit = m->find(status);
    if (!found(hit, status)) break;
    out.push_back(collect(*m, s));
  }
  return out;
}

struct RegexCursor::Impl {
  Utf8Subject subject;
  std::unique_ptr<icu::RegexMatcher> matcher;
  std::size_t callerSize;
  explicit Impl(std::string_view s) : subject(s), callerSize(s.size()) {}
};

RegexCursor::RegexCursor(const Regex& regex, std::string_view subject) {
  if (!regex.impl_) return;
  impl_ = std::make_unique<Impl>(subject);
  impl_->matcher = matcherFor(*regex.impl_->pattern, impl_->subject);
  if (!impl_->matcher) impl_.reset();
}

RegexCursor::~RegexCursor() = default;

std::optional<RegexMatch> RegexCursor::matchAt(std::size_t at) {
  if (!impl_ || at > impl_->callerSize || !impl_->subject.isBoundary(at)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const bool hit = impl_->matcher->lookingAt(static_cast<int64_t>(impl_->subject.repairedOffset(at)), status);
  if (U_FAILURE(status)) gaveUp_ = true;
  if (!found(hit, status)) return std::nullopt;
  return collect(*impl_->matcher, impl_->subject);
}

std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
  if (!impl_) return std::string(subject);
  UErrorCode status = U_ZERO_ERROR;
  auto input = icu_bridge::toUnicode(subject);
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status) || !m) return std::string(subject);
  auto result = m->replaceAll(icu_bridge::toUnicode(replacement), status);
  if (U_FAILURE(status)) return std::string(subject);
  return icu_bridge::toUtf8(result);
}

std::uint64_t regexRunFailures() { return runFailures; }

std::string regexEscape(std::string_view literal) {
  static constexpr std::string_view special = R"(\^$.|?*+()[]{}/-)";
  std::string out;
  out.reserve(literal.size() * 2);
  for (char c : literal) {
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace korvex
