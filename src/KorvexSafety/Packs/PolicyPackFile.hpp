#pragma once
// Reading a pack file the user picked. The read is capped one byte past the
// import limit, so a FIFO, a device or a huge file can neither hang nor
// exhaust the import; the strict check then runs on what was read.

#include <filesystem>
#include <stdexcept>

#include "KorvexSafety/Packs/PolicyPack.hpp"

namespace korvex {

// The file could not be read at all (missing, not a regular file, an I/O error).
class PolicyPackFileError : public std::runtime_error {
 public:
  PolicyPackFileError() : std::runtime_error("The file couldn’t be read.") {}
};

// Throws PolicyPackImportError (tooLarge carries the file's size) or PolicyPackFileError.
PolicyPack importPolicyPackFile(const std::filesystem::path& path);

}  // namespace korvex
