/*
 * Holds the text and error rules behind an engine install. Exceptions of any type are reduced to a
 * failure kind, which is then mapped to what the interface shows. Download addresses come from a
 * template with the version filled in and are refused unless scheme and file name fit. Digests are
 * compared with a pinned value or with one looked up in a checksum list.
 */
#include "LLM/Engines/EngineInstallDecisions.hpp"

#include "LLM/Engines/EngineDecisions.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include "LLM/Engines/OllamaLifecycle.hpp"
#include "Platform/Crypto.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex {

const char* EngineInstallFailure::what() const noexcept {
  switch (kind_) {
    case Kind::integrityFailed: return "The engine failed its integrity check.";
    case Kind::network: return "The engine could not be downloaded.";
    case Kind::diskFull: return "There is not enough disk space for the engine.";
    case Kind::extract: return "The engine could not be unpacked.";
  }
  return "";
}

// Rethrows the stored exception to learn its type, then follows nested ones inward until a full
// disk is found or the chain ends. A wrapped error is therefore still recognised.
bool EngineInstallFailure::isOutOfSpace(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    // Error numbers have meaning only within their category, so ENOSPC counts just in the two that
    // use the system's numbers.
    if (e.code().value() == ENOSPC &&
        (e.code().category() == std::generic_category() || e.code().category() == std::system_category()))
      return true;
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) return isOutOfSpace(nested->nested_ptr());
    return false;
  } catch (const std::exception& e) {
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) return isOutOfSpace(nested->nested_ptr());
    return false;
  } catch (...) {
    return false;
  }
}

// Whatever is not a full disk becomes `extract`, so a caller that can meet network faults must
// sort them out itself, as the download step of the install does.
EngineInstallFailure::Kind EngineInstallFailure::classify(std::exception_ptr ioError) {
  return isOutOfSpace(ioError) ? Kind::diskFull : Kind::extract;
}

// A failure that already has a kind keeps it. A null pointer is not rethrown and ends up as
// `extract`.
EngineInstallFailure::Kind EngineInstallFailure::from(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const EngineInstallFailure& failure) {
    return failure.kind();
  } catch (...) {
  }
  return classify(error);
}

CatalogFailureKind EngineInstallFailure::uiFailureKind(Kind kind, bool networkReachable) {
  switch (kind) {
    case Kind::integrityFailed: return CatalogFailureKind::integrityFailed;
    // Only this kind depends on the network's present state; the others are shown the same way
    // online and offline.
    case Kind::network: return networkReachable ? CatalogFailureKind::downloadFailed : CatalogFailureKind::offline;
    case Kind::diskFull: return CatalogFailureKind::diskFull;
    case Kind::extract: return CatalogFailureKind::downloadFailed;
  }
  return CatalogFailureKind::downloadFailed;
}

bool EngineInstallFailure::steersToBYOK(Kind kind, bool networkReachable) {
  return kind == Kind::network && OfflineTransition::steerToBYOKAfterInstallFailure(networkReachable);
}

namespace {

// Searching resumes behind each hit, so inserted text is not expanded again. `from` must not be
// empty, or the position would never advance. With "1.2" for "{version}", "v{version}/a-{version}"
// becomes "v1.2/a-1.2".
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const auto hit = s.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(at, hit - at)).append(to);
    at = hit + from.size();
  }
  return out.append(s.substr(at));
}

std::string normalizeHex(std::string_view hex) {
  std::string out = text::lowercase(text::trimWhitespaceAndNewlines(hex));
  // Lower-casing comes first, so "SHA256:AB" loses its prefix too and gives "ab".
  if (out.rfind("sha256:", 0) == 0) out.erase(0, 7);
  return out;
}

std::optional<Url> expanded(std::string_view urlTemplate, std::string_view version) {
  return Url::parse(replaceAll(urlTemplate, "{version}", version));
}

bool isLineBreak(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

namespace EngineInstallDecisions {

// Parsing first keeps a query or fragment out of the name: path "/a/b.tgz" with query "x=1" gives
// "b.tgz". A path ending in a slash and an address that does not parse both give an empty name.
std::string lastPathComponent(std::string_view url) {
  auto parsed = Url::parse(url);
  std::string_view path = parsed ? std::string_view(parsed->path) : std::string_view();
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string siblingURL(std::string_view url, std::string_view name) {
  auto parsed = Url::parse(url);
  if (!parsed) return {};
  const auto slash = parsed->path.rfind('/');
  // Path "/v1/engine.tgz" with name "sha256sum.txt" becomes "/v1/sha256sum.txt". Query and
  // fragment belonged to the first file and are dropped.
  parsed->path = (slash == std::string::npos ? std::string("/") : parsed->path.substr(0, slash + 1)) +
                 std::string(name);
  parsed->query.reset();
  parsed->fragment.reset();
  return parsed->toString().value_or("");
}

std::optional<std::string> assetURL(std::string_view urlTemplate, std::string_view version) {
  auto url = expanded(urlTemplate, version);
  if (!url || !url->scheme || !url->host || url->host->empty()) return std::nullopt;
  const auto scheme = text::lowercase(*url->scheme);
  if (scheme != "https" && scheme != "http") return std::nullopt;
  auto text = url->toString();
  if (!text) return std::nullopt;
  // The name is taken from the finished address, so a version that alters the last path part is
  // refused.
  const auto name = lastPathComponent(*text);
  if (name != assetFilename && name != legacyAssetFilename) return std::nullopt;
  return text;
}

bool digestMatches(std::string_view actualHex, std::string_view expectedHex) {
  const std::string expected = normalizeHex(expectedHex);
  // An empty expectation matches nothing, not even an empty digest. Only the expected side is
  // normalized, so the actual digest must already be bare lower-case hex.
  if (expected.empty() || expected.size() != actualHex.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < actualHex.size(); ++i)
    difference |= static_cast<unsigned char>(actualHex[i] ^ expected[i]);
  return difference == 0;
}

bool sha256Matches(std::string_view data, std::string_view expectedHex) {
  return digestMatches(crypto::sha256Hex(data), expectedHex);
}

std::optional<std::string> sha256ForAsset(std::string_view asset, std::string_view sums) {
  std::optional<std::string> found;
  std::string line;
  // Reads one line as digest first and file name last. "ab12 *./engine.tgz" gives the name
  // "engine.tgz" once the star and "./" are removed, and the digest "ab12". The first matching
  // line wins, and lines with fewer than two fields are ignored.
  auto takeLine = [&] {
    if (found || line.empty()) return;
    std::vector<std::string> fields;
    std::string field;
    text::forEachScalar(line, [&](char32_t c, std::size_t at, std::size_t length) {
      if (text::isInSet(c, text::TrimSet::whitespace)) {
        if (!field.empty()) fields.push_back(std::move(field));
        // A moved-from string has unspecified content, so it is cleared before reuse.
        field.clear();
      } else {
        field.append(line, at, length);
      }
    });
    if (!field.empty()) fields.push_back(std::move(field));
    if (fields.size() < 2) return;
    std::string_view name = fields.back();
    if (!name.empty() && name.front() == '*') name.remove_prefix(1);
    if (name.rfind("./", 0) == 0) name.remove_prefix(2);
    if (name == asset) found = fields.front();
  };
  text::forEachScalar(sums, [&](char32_t c, std::size_t at, std::size_t length) {
    // A carriage return and line feed count as two breaks; the empty line between them is ignored
    // by takeLine.
    if (isLineBreak(c)) {
      takeLine();
      line.clear();
    } else {
      line.append(sums, at, length);
    }
  });
  // The last line may end without a break and would otherwise be lost.
  takeLine();
  return found;
}

ReuseDecision reuseDecision(std::string_view foundVersion, std::string_view minimum) {
  return OllamaLifecycle::versionGate(foundVersion, minimum) ? ReuseDecision::reuse : ReuseDecision::promptUpdate;
}

}  // namespace EngineInstallDecisions

std::optional<std::string> MLXInstallDecisions::assetURL(std::string_view urlTemplate, std::string_view version) {
  auto url = expanded(urlTemplate, version);
  // Accepts https alone, and any non-empty file name instead of a fixed one.
  if (!url || url->scheme != std::optional<std::string>("https")) return std::nullopt;
  auto text = url->toString();
  if (!text || EngineInstallDecisions::lastPathComponent(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace korvex
