#pragma once
// The failure vocabulary of the model clients, the providers and the
// readiness check, each case with its fixed text for the user.

#include <optional>
#include <stdexcept>
#include <string>

namespace korvex {

class LLMClientError : public std::exception {
 public:
  enum class Kind {
    missingKey,
    missingBaseURL,
    badStatus,
    toolUnavailable,
    toolFailed,
    httpFailed,
    redirectRefused,
    engineNotRunning,
    keyUnreadable,
    // A key would travel in the clear to a host off this computer.
    insecureTransport,
    // A kind of connection whose provider this build does not have yet.
    notAvailableInThisBuild,
    // A request for the cloud while the user has not allowed cloud use.
    cloudConsentRequired,
    // A 200 answer whose body ended without its protocol's end marker.
    answerCutOff,
    // A 200 model list whose body is not JSON.
    notModelList,
  };

  static LLMClientError missingKey(std::string name) { return {Kind::missingKey, std::move(name)}; }
  static LLMClientError missingBaseURL(std::string name) { return {Kind::missingBaseURL, std::move(name)}; }
  // The body is kept for logs and callers, never shown.
  static LLMClientError badStatus(int status, std::optional<std::string> body) {
    LLMClientError e(Kind::badStatus, "");
    e.status_ = status;
    e.body_ = std::move(body);
    e.text_ = e.describe();
    return e;
  }
  // A 429 whose "Retry-After" said when to try again.
  static LLMClientError rateLimited(std::optional<std::string> body, std::optional<long long> retryAfterSeconds) {
    LLMClientError e = badStatus(429, std::move(body));
    e.retryAfterSeconds_ = retryAfterSeconds;
    e.text_ = e.describe();
    return e;
  }
  static LLMClientError toolUnavailable(std::string name) { return {Kind::toolUnavailable, std::move(name)}; }
  static LLMClientError toolFailed(std::string name, std::string detail) {
    return {Kind::toolFailed, std::move(name), std::move(detail)};
  }
  static LLMClientError httpFailed(std::string name, int status, std::string detail) {
    LLMClientError e(Kind::httpFailed, std::move(name), std::move(detail));
    e.status_ = status;
    return e;
  }
  static LLMClientError redirectRefused(std::string host) { return {Kind::redirectRefused, std::move(host)}; }
  static LLMClientError engineNotRunning(std::string name) { return {Kind::engineNotRunning, std::move(name)}; }
  static LLMClientError keyUnreadable(const std::optional<std::string>& name) {
    return {Kind::keyUnreadable, name.value_or(""), "", name.has_value()};
  }
  static LLMClientError insecureTransport(std::string host) { return {Kind::insecureTransport, std::move(host)}; }
  static LLMClientError notAvailableInThisBuild(std::string name) {
    return {Kind::notAvailableInThisBuild, std::move(name)};
  }
  static LLMClientError cloudConsentRequired() { return {Kind::cloudConsentRequired, ""}; }
  static LLMClientError answerCutOff() { return {Kind::answerCutOff, ""}; }
  static LLMClientError notModelList() { return {Kind::notModelList, ""}; }

  Kind kind() const { return kind_; }
  // The connection, tool, service or host the case names.
  const std::string& name() const { return name_; }
  const std::string& detail() const { return detail_; }
  int status() const { return status_; }
  const std::optional<std::string>& body() const { return body_; }
  const std::optional<long long>& retryAfterSeconds() const { return retryAfterSeconds_; }

  // The text for the user; also what() answers.
  const std::string& errorDescription() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  friend bool operator==(const LLMClientError& a, const LLMClientError& b) {
    return a.kind_ == b.kind_ && a.name_ == b.name_ && a.detail_ == b.detail_ && a.status_ == b.status_ &&
           a.body_ == b.body_ && a.hasName_ == b.hasName_;
  }

 private:
  LLMClientError(Kind kind, std::string name, std::string detail = "", bool hasName = true)
      : kind_(kind), name_(std::move(name)), detail_(std::move(detail)), hasName_(hasName) {
    text_ = describe();
  }
  std::string describe() const;

  Kind kind_;
  std::string name_;
  std::string detail_;
  int status_ = 0;
  std::optional<std::string> body_;
  std::optional<long long> retryAfterSeconds_;
  bool hasName_ = true;
  std::string text_;
};

}  // namespace korvex
