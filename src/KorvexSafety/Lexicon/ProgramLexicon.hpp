#pragma once
// The programs people run and their shells' builtins, by role: what each form
// of a program does with its operands and option values. Data, compiled into
// the library from programs.lex and builtins.lex (README.md there gives the
// format) and read once; the rules judge every program through these roles
// and never by its name.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::lexicon {

enum class Role {
  read,     // a file only read, listed or searched
  none,     // no file: a pattern, number, name
  write,    // written, created, replaced, truncated
  remove,   // deleted, moved away, wiped
  perm,     // permissions, owner, attributes changed
  edit,     // opened for the user's own interactive edit
  command,  // from here on, a command line it runs
  shell,    // a shell text it runs
  code,     // code in another language, or a file of it, that it runs
  dest,     // a network destination
  send,     // data or a file posted or uploaded
  unknown,  // a value of an option the entry does not list
};

// Which operands a role applies to.
struct Placement {
  enum class Kind { all, nth, from, last };
  Kind kind = Kind::all;
  int n = 0;
  Role role = Role::read;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct Option {
  std::vector<std::string> names;
  std::optional<Role> value;  // takes a value, with this role
  std::vector<Placement> placements;
  bool later = false;
  bool net = false;
  bool readOnly = false;
  friend bool operator==(const Option&, const Option&) = default;
};

struct Entry {
  bool readsOnly = false;
  // The gate's verb rules judge this program's operands and lasting changes
  // by name; the lexicon adds what its options do.
  bool ruled = false;
  bool later = false;
  bool net = false;
  std::vector<Placement> operands;
  std::vector<Option> options;
  std::vector<std::string> readOnlyOptions;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// One word of a command with the role the entry gives it.
struct RoleWord {
  std::string word;
  Role role = Role::read;
  bool operand = false;
  bool byOption = false;  // an option gave the role (its value, or a flag's change)
  friend bool operator==(const RoleWord&, const RoleWord&) = default;
};

// A command read through its entry.
struct Reading {
  bool known = false;
  bool readOnlyForm = false;   // a help, version, dry-run or list form
  bool later = false;          // changes what acts later or who gets in
  bool laterByOption = false;  // an option made it so
  bool ruled = false;
  bool net = false;
  std::string form;  // the key of the entry that read it ("git push")
  std::vector<RoleWord> words;
  // Where the command line it runs begins, as an index into the arguments.
  std::optional<std::size_t> commandFrom;
};

class ProgramLexicon {
 public:
  // The lexicon compiled into the library, read on first use.
  static const ProgramLexicon& shared();

  // Reads both texts; a builtin's entry wins over a program's of the same
  // name. Lines that do not parse are listed in `errors` and left out.
  static ProgramLexicon parse(std::string_view programs, std::string_view builtins);

  const Entry* entry(std::string_view key) const;
  bool knows(std::string_view name) const { return entry(name) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  const std::map<std::string, Entry, std::less<>>& entries() const { return entries_; }
  const std::vector<std::string>& errors() const { return errors_; }

  // `cmd` as the validator names it (the last path component), `args` the
  // words after it.
  Reading read(std::string_view cmd, const std::vector<std::string>& args) const;

 private:
  void parseText(std::string_view text, std::string_view origin, std::map<std::string, Entry, std::less<>>& into);
  const Entry* lookup(std::string_view name) const;

  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<std::string> errors_;
};

}  // namespace korvex::lexicon
