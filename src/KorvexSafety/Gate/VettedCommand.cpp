/*
 * Compares bytes first, so identical commands skip the Unicode canonical comparison.
 */
#include "KorvexSafety/Gate/VettedCommand.hpp"

#include "Platform/Text.hpp"

namespace korvex {

bool VettedCommand::operator==(const VettedCommand& other) const {
  return command_ == other.command_ || text::canonicallyEqual(command_, other.command_);
}

}  // namespace korvex
