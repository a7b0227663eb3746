#pragma once
// A model's reply as it streams in: the clients produce it and the providers
// above them hand it on, so it lives below both.

#include <string>

#include "Platform/AsyncStream.hpp"

namespace korvex {

using TextStream = AsyncStream<std::string>;

}  // namespace korvex
