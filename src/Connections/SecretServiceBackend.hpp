#pragma once
// The keyring of a Linux desktop: one Secret Service item per account, with
// the attributes "service" and "account" and the key as UTF-8 text.

#include "Connections/KeychainBackend.hpp"

namespace korvex {

class SecretServiceBackend final : public KeychainBackend {
 public:
  explicit SecretServiceBackend(std::string service);

  // Searches with unlocking and loads the secret, so that "no item" is told
  // apart from a locked collection or an unreachable service.
  KeychainRead read(const std::string& account) override;
  KeychainWriteOutcome write(const std::string& account, const std::optional<std::string>& value) override;
  std::optional<std::vector<std::string>> accounts() override;

 private:
  std::string service_;
};

}  // namespace korvex
