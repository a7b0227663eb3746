/*
 * Deals with a saved workspace file that was refused: it moves the file aside, logs the reason and
 * the outcome, and answers whether the path may now be written.
 */
#include "App/Workspaces/SavedWorkspaceFile.hpp"

#include "Platform/Log.hpp"

namespace korvex::saved_workspace_file {

namespace {

const Log& log() {
  static const Log l("workspace");
  return l;
}

const char* why(Refusal refusal) {
  switch (refusal) {
    case Refusal::unreadable: return "could not be read";
    case Refusal::tooLarge: return "is larger than 5,000,000 bytes";
    case Refusal::tooDeep: return "is nested deeper than 512 levels";
    case Refusal::undecodable: return "does not decode";
    case Refusal::newerSchema: return "was written by a newer release";
    // The read template does not pass these two to refuse; listing them keeps the switch complete
    // without a default.
    case Refusal::none:
    case Refusal::missing: break;
  }
  return "was refused";
}

}  // namespace

bool refuse(const std::filesystem::path& file, Refusal refusal, bool empty, std::string_view what) {
  if (empty) return true;
  // Moved before logging, because the message names the new path or says that the move failed.
  auto aside = fs::setAside(file);
  log().warning("The " + std::string(what) + " file " + file.string() + " " + why(refusal) + "; " +
                (aside ? "it was set aside as " + aside->string() : "it could not be set aside") + ".");
  return aside.has_value();
}

}  // namespace korvex::saved_workspace_file
