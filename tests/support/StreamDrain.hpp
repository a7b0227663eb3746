#pragma once
// Reads a stream to its end in a test: the values in order and the error it
// ended with, if any.

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AsyncStream.hpp"

namespace korvex::testing {

template <class T>
struct Drained {
  std::vector<T> values;
  std::exception_ptr error;
};

template <class T>
Drained<T> drain(AsyncStream<T>& stream) {
  Drained<T> out;
  try {
    while (auto value = stream.next()) out.values.push_back(std::move(*value));
  } catch (...) {
    out.error = std::current_exception();
  }
  return out;
}

template <class T>
Drained<T> drain(AsyncStream<T>&& stream) {
  return drain(stream);
}

inline std::string joined(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += p;
  return out;
}

// The error as `E`, when it is one.
template <class E>
std::optional<E> errorAs(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace korvex::testing
