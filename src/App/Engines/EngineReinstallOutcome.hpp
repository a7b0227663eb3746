#pragma once
// What removing the installed local model server came to, before it is
// installed again.

namespace korvex {

enum class EngineReinstallOutcome { proceeded, removalFailed };

}  // namespace korvex
