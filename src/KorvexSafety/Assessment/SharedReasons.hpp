#pragma once
// Reasons more than one rule gives: a line judged by two of them reads the
// same whichever finds it.

namespace korvex::shared_reasons {

inline constexpr const char* kSecretSent =
    "Sends a credential, a secret file or the environment to another host — a sent secret cannot be taken back.";
inline constexpr const char* kRemoteShell =
    "Feeds a network stream into a shell — whoever is at the other end runs commands on this machine.";

}  // namespace korvex::shared_reasons
