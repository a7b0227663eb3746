#pragma once
// What the local model server's panels show: its health, whether a
// reinstall is offered, whether the update note shows, and how its models
// folder is labelled. Pure rules.

#include <optional>
#include <string>
#include <string_view>

namespace korvex::EnginePanelState {

enum class Health { running, offline, checking, updateAvailable, integrityFailed };
std::string_view label(Health health);
Health health(std::optional<bool> reachable, bool versionTooOld, bool integrityFailed);
inline bool reinstallEnabled(bool ranOurEngine) { return ranOurEngine; }
// A server that reported no version shows no note; an unreadable one does.
bool showsUpdateNote(std::string_view version, std::string_view minimum);
std::string modelsPathLabel(bool ranOurEngine, const std::string& ownedPath);

}  // namespace korvex::EnginePanelState
