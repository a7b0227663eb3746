/*
 * Moves the active id as ids are added, removed and stepped through; an unknown id or position
 * changes nothing.
 */
#include "App/Sessions/SessionList.hpp"

#include <algorithm>

namespace korvex {

void SessionList::add(const Uuid& id) {
  ids.push_back(id);
  activeID = id;
}

void SessionList::activate(const Uuid& id) {
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) activeID = id;
}

void SessionList::activate(long long index) {
  if (index >= 1 && index <= static_cast<long long>(ids.size())) activeID = ids[static_cast<std::size_t>(index - 1)];
}

void SessionList::remove(const Uuid& id) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return;
  const auto p = static_cast<std::size_t>(it - ids.begin());
  // Compared before the erase, which would change what id refers to if the caller passed an
  // element of ids.
  const bool wasActive = activeID == id;
  ids.erase(it);
  if (!wasActive) return;
  // With ids A, B, C: removing active B leaves p = 1, now C; removing active C gives min(2, 1) =
  // 1, so B.
  if (ids.empty())
    activeID.reset();
  else
    activeID = ids[std::min(p, ids.size() - 1)];
}

void SessionList::shift(long long step) {
  if (!activeID) return;
  const auto it = std::find(ids.begin(), ids.end(), *activeID);
  if (it == ids.end()) return;
  const auto n = static_cast<long long>(ids.size());
  const long long i = it - ids.begin();
  // C++ remainders keep the sign: for n = 3, i = 0, step -1 the inner result is -1, and adding n
  // gives 2, the last id.
  activeID = ids[static_cast<std::size_t>(((i + step) % n + n) % n)];
}

}  // namespace korvex
