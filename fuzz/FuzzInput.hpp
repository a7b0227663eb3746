#pragma once
// What the fuzz targets share: the fuzzer's bytes read as a plan (numbers
// from the end, data from the front, as FuzzedDataProvider reads them) and a
// failed check that stops the run with the fuzzer's crash report.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// A chunk in a heap buffer of exactly its size, so that reading past it is
// an AddressSanitizer report, not a silent read of the next chunk.
struct ExactBuffer {
  explicit ExactBuffer(const std::vector<char>& bytes)
      : size(bytes.size()), data(new char[bytes.size() ? bytes.size() : 1]) {
    std::copy(bytes.begin(), bytes.end(), data.get());
  }
  std::string_view view() const { return {data.get(), size}; }
  std::size_t size;
  std::unique_ptr<char[]> data;
};

}  // namespace korvex::fuzz
