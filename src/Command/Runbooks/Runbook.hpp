#pragma once
// A saved, named sequence of shell commands the user can edit and replay,
// and its form in "runbooks.json": a bare array of runbook objects whose
// dates are whole seconds in UTC. Reading is strict: one bad field anywhere
// makes the whole file unreadable, so a half-understood file is never
// written back in part.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Uuid.hpp"

namespace korvex {

struct RunbookStep {
  Uuid id = Uuid::random();
  // As the user wrote it, placeholders included.
  std::string command;
  friend bool operator==(const RunbookStep&, const RunbookStep&) = default;
};

struct Runbook {
  using Date = std::chrono::system_clock::time_point;
  Uuid id = Uuid::random();
  std::string name;
  std::optional<std::string> description;
  std::vector<RunbookStep> steps;
  Date createdAt;
  Date updatedAt;
  friend bool operator==(const Runbook&, const Runbook&) = default;

  std::vector<std::string> commands() const;
};

namespace RunbookCoding {
// A reader's cap on the file: runbooks are few and small.
inline constexpr std::size_t maxFileBytes = 4'000'000;
std::string encode(const std::vector<Runbook>& runbooks);
// Throws json::JsonError naming the failing key.
std::vector<Runbook> decode(std::string_view text);
}  // namespace RunbookCoding

}  // namespace korvex
