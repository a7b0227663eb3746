/*
 * Passes a single owner value between the main thread and the parsers under one mutex, with a
 * condition variable to wake whoever waits.
 */
#include "Terminal/EngineGate.hpp"

namespace korvex {

EngineGate& EngineGate::instance() {
  static EngineGate gate;
  return gate;
}

bool EngineGate::enter(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait(lock, stop, [&] { return owner_ == Owner::none && !mainWaiting_.load(); })) return false;
  owner_ = Owner::parser;
  return true;
}

bool EngineGate::tryEnter() {
  std::lock_guard lock(mutex_);
  if (owner_ != Owner::none || mainWaiting_.load()) return false;
  owner_ = Owner::parser;
  return true;
}

void EngineGate::leave() {
  {
    std::lock_guard lock(mutex_);
    owner_ = Owner::none;
  }
  // Wakes all, since parsers and the main thread wait on different conditions and a single wake-up
  // could reach one that must keep waiting.
  changed_.notify_all();
}

void EngineGate::close() {
  if (mainHolds_) return;
  std::unique_lock lock(mutex_);
  // Set before waiting, so that no parser can enter between the current slice's end and the main
  // thread's turn.
  mainWaiting_ = true;
  changed_.wait(lock, [&] { return owner_ == Owner::none; });
  owner_ = Owner::main;
  mainWaiting_ = false;
  mainHolds_ = true;
}

void EngineGate::open() {
  if (!mainHolds_) return;
  {
    std::lock_guard lock(mutex_);
    owner_ = Owner::none;
    mainHolds_ = false;
  }
  changed_.notify_all();
}

}  // namespace korvex
