#pragma once
// The verdict on a link that a program in the terminal offered (an explicit
// hyperlink or an address the engine found in the text): a web address to
// open after the user confirms it, a local file to show in the file manager,
// or a refusal with its reason. A program chooses both the text and the
// address, so the rules read the string alone and refuse what could mislead:
// hidden characters, numeric hosts in forms a browser reads as another
// address, files on other machines. Addresses are read by the project's own
// URL type, which never rewrites a host. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Url.hpp"

namespace korvex::LinkPolicy {

struct Warning {
  struct Userinfo {
    std::string name;  // percent-decoded
    friend bool operator==(const Userinfo&, const Userinfo&) = default;
  };
  struct PunycodeHost {
    friend bool operator==(const PunycodeHost&, const PunycodeHost&) = default;
  };
  std::variant<Userinfo, PunycodeHost> value;
  friend bool operator==(const Warning&, const Warning&) = default;
};

struct OpenPlan {
  Url url;           // as parsed from the raw string
  std::string host;  // lower-cased
  std::vector<Warning> warnings;
  // The address as text, for the alert and the opener.
  std::string absoluteString() const { return url.toString().value_or(std::string()); }
  friend bool operator==(const OpenPlan&, const OpenPlan&) = default;
};

struct Block {
  struct Scheme {
    std::string scheme;  // lower-cased
    friend bool operator==(const Scheme&, const Scheme&) = default;
  };
  struct NoHost {
    std::string scheme;
    friend bool operator==(const NoHost&, const NoHost&) = default;
  };
  struct NumericHost {
    std::string host;  // as written
    friend bool operator==(const NumericHost&, const NumericHost&) = default;
  };
  struct RemoteFile {
    std::string host;  // lower-cased
    friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
  };
  struct EmptyOrMalformed {
    friend bool operator==(const EmptyOrMalformed&, const EmptyOrMalformed&) = default;
  };
  struct TooLong {
    friend bool operator==(const TooLong&, const TooLong&) = default;
  };
  struct InvisibleCharacters {
    friend bool operator==(const InvisibleCharacters&, const InvisibleCharacters&) = default;
  };
  struct NoScheme {
    friend bool operator==(const NoScheme&, const NoScheme&) = default;
  };
  std::variant<Scheme, NoHost, NumericHost, RemoteFile, EmptyOrMalformed, TooLong, InvisibleCharacters, NoScheme> value;
  friend bool operator==(const Block&, const Block&) = default;
};

struct Verdict {
  struct ConfirmOpen {
    OpenPlan plan;
    friend bool operator==(const ConfirmOpen&, const ConfirmOpen&) = default;
  };
  struct RevealInFileManager {
    std::string path;  // standardised
    friend bool operator==(const RevealInFileManager&, const RevealInFileManager&) = default;
  };
  struct Blocked {
    Block block;
    friend bool operator==(const Blocked&, const Blocked&) = default;
  };
  std::variant<ConfirmOpen, RevealInFileManager, Blocked> value;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

constexpr std::size_t maxBytes = 2048;
constexpr std::size_t maxHostCharacters = 253;
constexpr std::size_t maxFilePathBytes = 1024;

// The raw string is used exactly as received, never trimmed.
Verdict classify(std::string_view raw);

// The rules' parts, public so each can be tested alone.
std::optional<std::string> schemePrefix(std::string_view raw);
bool looksNumeric(std::string_view label);
std::optional<std::string> numericHostForm(std::string_view host);
// Space, line and paragraph separators, controls, format characters,
// surrogates, private use and unassigned code points.
bool containsInvisible(std::string_view text);
// "." and ".." resolved, repeated and trailing slashes removed, a leading
// "~" expanded; for absolute paths.
std::string standardizePath(std::string_view path);

}  // namespace korvex::LinkPolicy
