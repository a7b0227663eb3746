/*
 * Finds out which users own the sockets listening on a loopback port and words a refusal when one
 * belongs to somebody else. refusalFor takes host and port from the URL, reads the kernel's IPv4
 * and IPv6 socket tables, and lets listenerUIDs pick the owners out of each. The combined list
 * goes to refusal, which compares it with the current user. Each call reads the tables afresh, so
 * the answer holds for that moment.
 */
#include "LLM/Clients/LoopbackListener.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>

#include "LLM/Clients/EgressRedirectGuard.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace korvex::LoopbackListener {

namespace {

// A socket table of a busy machine stays far below this.
constexpr std::size_t maxTableBytes = 32u << 20;
// The kernel prints socket states in hexadecimal; 0A is 10, TCP_LISTEN.
constexpr std::string_view listenState = "0A";

// Runs of blanks count as one separator and yield no empty fields. The results are views into the
// line, so the table text must outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::optional<std::uint32_t> hex32(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is not a hex digit, so the end is checked too, or
  // "0100007G" would pass as a shorter number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints each 32-bit word of the address as the integer it holds
// in memory, so its bytes in network order are the integer's bytes in
// memory order.
std::optional<std::uint32_t> networkWord(std::string_view hex) {
  const auto word = hex32(hex);
  if (!word) return std::nullopt;
  // On a little-endian machine "0100007F" is the integer 0x0100007F, stored as 7F 00 00 01; joined
  // in that order the bytes give 0x7F000001, which is 127.0.0.1.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&*word);
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// A listener on this address takes connections to the loopback address.
bool reachesLoopback(std::string_view address) {
  if (address.size() == 8) {
    const auto a = networkWord(address);
    return a && (*a == 0 || (*a >> 24) == 127);
  }
  if (address.size() != 32) return false;
  std::uint32_t w[4];
  for (int i = 0; i < 4; ++i) {
    const auto word = networkWord(address.substr(std::size_t(i) * 8, 8));
    if (!word) return false;
    w[i] = *word;
  }
  const bool any = w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0;
  const bool loopback = w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 1;
  // An IPv6 socket can also listen on an IPv4 loopback address, written as ::ffff:127.x.y.z.
  const bool mappedLoopback = w[0] == 0 && w[1] == 0 && w[2] == 0xFFFF && (w[3] >> 24) == 127;
  return any || loopback || mappedLoopback;
}

std::string readTable(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string out;
  char chunk[65536];
  while (in && out.size() < maxTableBytes) {
    in.read(chunk, sizeof chunk);
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // tells how many bytes arrived. A file that cannot be opened gives an empty table.
    out.append(chunk, std::size_t(in.gcount()));
  }
  return out;
}

}  // namespace

std::vector<uid_t> listenerUIDs(std::string_view table, std::uint16_t port) {
  std::vector<uid_t> uids;
  std::size_t start = 0;
  while (start < table.size()) {
    std::size_t end = table.find('\n', start);
    if (end == std::string_view::npos) end = table.size();
    const auto f = fields(table.substr(start, end - start));
    // Moves on before the checks below, so that each continue goes to the next line instead of
    // repeating this one.
    start = end + 1;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    if (f.size() < 8 || f[3] != listenState) continue;
    const auto colon = f[1].rfind(':');
    if (colon == std::string_view::npos) continue;
    unsigned listened = 0;
    const auto portText = f[1].substr(colon + 1);
    // The port is hexadecimal as well: "0100007F:1F90" is port 8080.
    const auto [portEnd, portError] = std::from_chars(portText.data(), portText.data() + portText.size(), listened, 16);
    if (portError != std::errc() || portEnd != portText.data() + portText.size() || listened != port) continue;
    if (!reachesLoopback(f[1].substr(0, colon))) continue;
    unsigned long uid = 0;
    // Unlike the address and the port, the uid is printed in decimal.
    const auto [uidEnd, uidError] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
    if (uidError != std::errc() || uidEnd != f[7].data() + f[7].size()) continue;
    uids.push_back(uid_t(uid));
  }
  return uids;
}

std::optional<std::string> refusal(const std::vector<uid_t>& uids, uid_t self, std::uint16_t port) {
  // One foreign listener is enough to refuse, even when the user also owns a listener on that
  // port.
  for (const uid_t uid : uids)
    if (uid != self && uid != 0)
      return "Another user\u2019s program is listening on port " + std::to_string(port) +
             " of this computer \u2014 Korvex sends nothing to it. Stop that program, or give Korvex another port "
             "in OLLAMA_HOST.";
  return std::nullopt;
}

std::optional<std::string> refusalFor(std::string_view baseURL) {
  const auto url = Url::parse(text::trimWhitespaceAndNewlines(baseURL));
  // An unreadable URL gives no refusal here either, as there is no loopback port to look up.
  if (!url || !url->host || !EgressRedirectPolicy::isLoopback(*url->host)) return std::nullopt;
  std::uint16_t port = url->port.value_or(0);
  if (!url->port) {
    const std::string scheme = url->scheme ? text::asciiLowercase(*url->scheme) : "";
    // Without an explicit port, a scheme other than https, or none at all, is taken as port 80.
    port = scheme == "https" ? 443 : 80;
  }
  std::vector<uid_t> uids = listenerUIDs(readTable("/proc/net/tcp"), port);
  const auto six = listenerUIDs(readTable("/proc/net/tcp6"), port);
  uids.insert(uids.end(), six.begin(), six.end());
  return refusal(uids, ::getuid(), port);
}

}  // namespace korvex::LoopbackListener
