#pragma once
// A flat, ordered list of session ids with one active id, and the moves
// between them (add, activate by id or position, remove, next and previous
// with wrap-around).

#include <optional>
#include <vector>

#include "Platform/Uuid.hpp"

namespace korvex {

struct SessionList {
  std::vector<Uuid> ids;
  std::optional<Uuid> activeID;

  SessionList() = default;
  SessionList(std::vector<Uuid> ids, std::optional<Uuid> activeID) : ids(std::move(ids)), activeID(activeID) {}

  void add(const Uuid& id);
  void activate(const Uuid& id);
  // Counted from 1; outside 1 ... count nothing changes.
  void activate(long long index);
  // The id that moves into the removed place becomes active, or the new last.
  void remove(const Uuid& id);
  void activateNext() { shift(1); }
  void activatePrevious() { shift(-1); }

  friend bool operator==(const SessionList&, const SessionList&) = default;

 private:
  void shift(long long step);
};

}  // namespace korvex
