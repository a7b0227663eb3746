#pragma once
// The result of exporting a pack to a file, shown as a status line.

#include <string>
#include <variant>

namespace korvex {

struct PolicyPackExportOutcome {
  struct Succeeded {
    std::string filename;  // last path component of the written file
    bool operator==(const Succeeded&) const = default;
  };
  struct Failed {
    std::string reason;  // the write error's description
    bool operator==(const Failed&) const = default;
  };
  std::variant<Succeeded, Failed> value;

  static PolicyPackExportOutcome succeeded(std::string filename) { return {Succeeded{std::move(filename)}}; }
  static PolicyPackExportOutcome failed(std::string reason) { return {Failed{std::move(reason)}}; }

  bool operator==(const PolicyPackExportOutcome&) const = default;
};

}  // namespace korvex
