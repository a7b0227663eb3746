#pragma once
// AWS Signature Version 4 ("AWS4-HMAC-SHA256") for the requests we send to
// Bedrock. Everything is header based: the payload hash is always sent and
// signed as x-amz-content-sha256, the time rides in x-amz-date, a session
// token in x-amz-security-token, and every header the caller passes is
// signed. Pure functions of their inputs; safe from any thread.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Crypto.hpp"

namespace korvex::SigV4 {

struct Input {
  std::string method;
  std::string url;  // absolute, path and query as sent
  std::map<std::string, std::string> headers;
  std::string payload;
  std::string accessKeyID;
  std::string secretAccessKey;
  std::optional<std::string> sessionToken;
  std::string region;
  std::string service;
  std::chrono::system_clock::time_point timestamp;
};

// The steps of one signature, kept so each can be checked on its own.
struct Signing {
  std::string canonicalRequest;
  std::string stringToSign;
  crypto::Sha256Digest signingKey{};
  std::string signature;
  std::map<std::string, std::string> headers;  // the headers to add
};

Signing compute(const Input& input);
// "Authorization", "x-amz-date", "x-amz-content-sha256" and, with a session
// token, "x-amz-security-token". The caller sets "host" itself.
std::map<std::string, std::string> sign(const Input& input);

std::string amzDate(std::chrono::system_clock::time_point time);    // yyyyMMdd'T'HHmmss'Z', UTC
std::string dateStamp(std::chrono::system_clock::time_point time);  // yyyyMMdd, UTC
std::string canonicalizeQuery(const std::optional<std::string>& query);
std::string canonicalURI(std::string_view path);
std::string hexSHA256(std::string_view bytes);
crypto::Sha256Digest hmac(std::string_view key, std::string_view data);
// Every byte but A–Z a–z 0–9 - . _ ~ as %XX (upper-case hex).
std::string uriEncode(std::string_view bytes);
// %XX escapes decoded; a malformed escape is kept as written.
std::string percentDecode(std::string_view text);

}  // namespace korvex::SigV4
