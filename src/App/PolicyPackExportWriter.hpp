#pragma once
// Writes the active policy pack to the file the user chose and says how it went.

#include <filesystem>
#include <string>

#include "KorvexSafety/PolicyPack.hpp"
#include "KorvexSafety/PolicyPackExportOutcome.hpp"

namespace korvex::PolicyPackExportWriter {

// The pack's name followed by ".korvex-policy.json"; a slash in the name,
// which no file name can hold, becomes a hyphen.
std::string proposedFilename(const PolicyPack& pack);

// The export bytes written atomically, replacing a file there.
PolicyPackExportOutcome write(const PolicyPack& pack, const std::filesystem::path& destination);

}  // namespace korvex::PolicyPackExportWriter
