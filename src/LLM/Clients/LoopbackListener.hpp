#pragma once
// Who listens on a loopback port. Any local user can open a port on
// 127.0.0.1; before a request (a prompt, terminal output, history) goes to a
// server there, the listening socket's owner is looked up in the kernel's
// socket tables (/proc/net/tcp and tcp6): the user's own, or root's for a
// system service, is spoken to; another user's is refused. A port nobody
// listens on (or tables that cannot be read) leaves nothing to refuse: the
// connection then fails, or reaches a listener the tables did not show yet.

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::LoopbackListener {

// The owners of the sockets listening on `port` at a loopback address or at
// every address, from the text of a /proc/net/tcp or tcp6 table. Malformed
// lines are skipped.
std::vector<uid_t> listenerUIDs(std::string_view table, std::uint16_t port);

// The refusal for listeners owned by `uids`, as seen by `self`; none when
// each is `self` or root.
std::optional<std::string> refusal(const std::vector<uid_t>& uids, uid_t self, std::uint16_t port);

// For a request to `baseURL`: none for an address off this computer, else
// what the kernel's tables say of its port.
std::optional<std::string> refusalFor(std::string_view baseURL);

}  // namespace korvex::LoopbackListener
