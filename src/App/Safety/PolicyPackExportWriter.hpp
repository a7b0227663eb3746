#pragma once
// Writes the active policy pack to the file the user chose and says how it went.

#include <filesystem>
#include <string>

#include "KorvexSafety/Packs/PolicyPack.hpp"
#include "KorvexSafety/Packs/PolicyPackExportOutcome.hpp"

namespace korvex::PolicyPackExportWriter {

// The pack's name followed by ".korvex-policy.json": a separator (slash or
// backslash) or NUL in the name becomes a hyphen and leading dots go, so the
// proposal names one visible file in the chosen folder.
std::string proposedFilename(const PolicyPack& pack);

// The export bytes written atomically, replacing a file there.
PolicyPackExportOutcome write(const PolicyPack& pack, const std::filesystem::path& destination);

}  // namespace korvex::PolicyPackExportWriter
