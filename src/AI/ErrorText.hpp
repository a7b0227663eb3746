#pragma once
// The user-facing description of a thrown error, as notices and turns show it.

#include <exception>
#include <string>

namespace korvex {

inline std::string errorDescription(std::exception_ptr error) {
  if (!error) return "Unknown error.";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unknown error.";
}

}  // namespace korvex
