/*
 * Builds one request signature as a chain in which each step feeds the next: the canonical
 * request, its hash inside the string to sign, a key derived from the secret, and the final HMAC.
 * compute runs the whole chain and keeps every step, while sign returns just its headers. The time
 * is formatted from the single timestamp in the input, so the date in the scope, the key and
 * x-amz-date agree. The text helpers bring path, query and header names to one spelling, because a
 * single differing byte changes the signature.
 */
#include "LLM/Bedrock/SigV4.hpp"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "Platform/Url.hpp"

namespace korvex::SigV4 {

namespace {

// Both patterns used here fit the buffer: the longer gives 16 characters. strftime returns 0 when
// a result does not fit, which would make the string empty.
std::string formatUTC(std::chrono::system_clock::time_point time, const char* pattern) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &parts);
  return std::string(buffer, n);
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ASCII only and independent of the locale, so a header name gives the same bytes on every
// machine.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string amzDate(std::chrono::system_clock::time_point time) { return formatUTC(time, "%Y%m%dT%H%M%SZ"); }
std::string dateStamp(std::chrono::system_clock::time_point time) { return formatUTC(time, "%Y%m%d"); }

std::string hexSHA256(std::string_view bytes) { return crypto::sha256Hex(bytes); }
crypto::Sha256Digest hmac(std::string_view key, std::string_view data) { return crypto::hmacSha256(key, data); }

std::string uriEncode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    // Without the unsigned cast a byte of 0x80 or above could be negative, and the shift below
    // would index outside the digit table.
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0F]);
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist, so a trailing "%4" is copied as it stands. "%3A" gives 3 * 16 +
    // 10 = 58, which is ':'.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Slashes stay and each segment between them is encoded. A path that already holds escapes is
// encoded again, "%3A" becoming "%253A", as Signature Version 4 expects for services other than
// S3.
std::string canonicalURI(std::string_view path) {
  if (path.empty()) return "/";
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    out += uriEncode(segment);
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

std::string canonicalizeQuery(const std::optional<std::string>& query) {
  if (!query || query->empty()) return "";
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string_view rest = *query;
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      // Decoding first keeps an escaped value from being encoded twice and gives every escape one
      // spelling. A '+' is not read as a space: it comes out as "%2B".
      pairs.emplace_back(uriEncode(percentDecode(name)), uriEncode(percentDecode(value)));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  // The order is that of the encoded names, then the encoded values. "b=2&a=%7e&c" ends as
  // "a=~&b=2&c=", a name without a value still getting its '='.
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += name;
    out.push_back('=');
    out += value;
  }
  return out;
}

Signing compute(const Input& input) {
  Signing s;
  const std::string date = amzDate(input.timestamp);
  const std::string day = dateStamp(input.timestamp);
  const std::string payloadHash = hexSHA256(input.payload);

  // A URL that does not parse raises no error here: the host is signed empty and the path as "/".
  const std::optional<Url> url = Url::parse(input.url);
  const std::string host = url && url->host ? *url->host : "";
  const std::string path = url ? url->path : "";
  const std::optional<std::string> query = url ? url->query : std::nullopt;

  std::map<std::string, std::string> headers;  // std::map orders names by byte
  // Names that differ only in case fall together into one entry, and the last one visited wins.
  for (const auto& [name, value] : input.headers) headers[lower(name)] = std::string(trimBlanks(value));
  // Set after the caller's headers, so these values replace any the caller passed under the same
  // names.
  headers["host"] = host;
  headers["x-amz-date"] = date;
  headers["x-amz-content-sha256"] = payloadHash;
  if (input.sessionToken) headers["x-amz-security-token"] = *input.sessionToken;

  std::string canonicalHeaders;
  std::string signedHeaders;
  // One pass builds both strings, which keeps the list of signed names in the same order as the
  // header lines.
  for (const auto& [name, value] : headers) {
    canonicalHeaders += name + ":" + value + "\n";
    if (!signedHeaders.empty()) signedHeaders.push_back(';');
    signedHeaders += name;
  }

  // Each header line already ends in a line feed, so the one added after them makes the blank line
  // the format requires.
  s.canonicalRequest = input.method + "\n" + canonicalURI(path) + "\n" + canonicalizeQuery(query) + "\n" +
                       canonicalHeaders + "\n" + signedHeaders + "\n" + payloadHash;
  // The same scope goes into the string to sign and the Credential field; the two must match.
  const std::string scope = day + "/" + input.region + "/" + input.service + "/aws4_request";
  s.stringToSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + hexSHA256(s.canonicalRequest);

  // The key is narrowed step by step to one day, region, service and request type. Each digest is
  // the key of the next HMAC, so the order cannot change.
  crypto::Sha256Digest key = hmac("AWS4" + input.secretAccessKey, day);
  key = hmac(crypto::bytesView(key), input.region);
  key = hmac(crypto::bytesView(key), input.service);
  key = hmac(crypto::bytesView(key), "aws4_request");
  s.signingKey = key;
  s.signature = crypto::hexEncode(hmac(crypto::bytesView(key), s.stringToSign));

  s.headers["Authorization"] = "AWS4-HMAC-SHA256 Credential=" + input.accessKeyID + "/" + scope +
                               ", SignedHeaders=" + signedHeaders + ", Signature=" + s.signature;
  s.headers["x-amz-date"] = date;
  s.headers["x-amz-content-sha256"] = payloadHash;
  if (input.sessionToken) s.headers["x-amz-security-token"] = *input.sessionToken;
  return s;
}

std::map<std::string, std::string> sign(const Input& input) { return compute(input).headers; }

}  // namespace korvex::SigV4
