/*
 * Parses the lexicon's tab-separated texts into a map of entries and uses them to give the words
 * of a command their roles. A reading starts with a tolerant lookup of the program, then walks the
 * arguments once, moving to a subcommand's entry where one matches and gathering option values,
 * flags and placements. Operands get their final roles only after that walk, because a placement
 * such as "last" needs their number and a later option can change them. Parsing collects errors
 * instead of throwing, and a finished reading holds copies, with no pointers into the map.
 */
#include "KorvexSafety/Lexicon/ProgramLexicon.hpp"

#include <algorithm>

#include "KorvexSafety/Lexicon/LexiconData.hpp"
#include "Platform/Text.hpp"

namespace korvex::lexicon {

namespace {

// Role::unknown has no name here, so the data cannot assign it; it arises only while a command is
// read.
std::optional<Role> roleNamed(std::string_view name) {
  static const std::vector<std::pair<std::string_view, Role>> table{
      {"read", Role::read}, {"none", Role::none}, {"write", Role::write}, {"delete", Role::remove},
      {"perm", Role::perm}, {"edit", Role::edit}, {"cmd", Role::command}, {"sh", Role::shell},
      {"code", Role::code}, {"dest", Role::dest}, {"send", Role::send}};
  for (const auto& [n, r] : table) {
    if (n == name) return r;
  }
  return std::nullopt;
}

// "ops=ROLE", "op2=ROLE", "op2+=ROLE", "last=ROLE".
std::optional<Placement> placementNamed(std::string_view token) {
  const auto eq = token.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  auto where = token.substr(0, eq);
  const auto role = roleNamed(token.substr(eq + 1));
  if (!role) return std::nullopt;
  Placement p;
  p.role = *role;
  if (where == "ops") {
    p.kind = Placement::Kind::all;
  } else if (where == "last") {
    p.kind = Placement::Kind::last;
  } else if (where.size() >= 3 && text::startsWith(where, "op") && where[2] >= '1' && where[2] <= '9') {
    p.n = where[2] - '0';
    // Only one digit is read: "op2" is the second operand and "op2+" the second and those after
    // it, while "op10" has four characters without a final "+" and is refused.
    if (where.size() == 3) {
      p.kind = Placement::Kind::nth;
    } else if (where.size() == 4 && where[3] == '+') {
      p.kind = Placement::Kind::from;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return p;
}

// One bad name empties the whole list, and the callers take an empty list as a parse failure.
// "-n|x" therefore rejects its line instead of keeping "-n" alone.
std::vector<std::string> optionNames(std::string_view list) {
  std::vector<std::string> names;
  for (auto n : text::split(list, '|')) {
    if (n.size() < 2 || n[0] != '-') return {};
    names.emplace_back(n);
  }
  return names;
}

// Whether an option's effect token parses into `option`.
bool applyEffect(std::string_view effect, Option& option) {
  if (effect == "later") {
    option.later = true;
  } else if (effect == "net") {
    option.net = true;
  } else if (effect == "safe") {
    option.readOnly = true;
  } else if (auto p = placementNamed(effect)) {
    // An option can change what the operands are: "-i>ops=write" makes them written files whenever
    // "-i" is given.
    option.placements.push_back(*p);
  } else {
    return false;
  }
  return true;
}

bool parseToken(std::string_view token, Entry& entry) {
  if (token == "reads") {
    entry.readsOnly = true;
  } else if (token == "ruled") {
    entry.ruled = true;
  } else if (token == "later") {
    entry.later = true;
  } else if (token == "net") {
    entry.net = true;
  } else if (text::startsWith(token, "safe=")) {
    auto names = optionNames(token.substr(5));
    if (names.empty()) return false;
    entry.readOnlyOptions.insert(entry.readOnlyOptions.end(), names.begin(), names.end());
  } else if (text::startsWith(token, "-")) {
    Option option;
    const auto gt = token.find('>');
    const auto eq = token.find('=');
    std::string_view list = token;
    // The ">" is looked for before the "=", because an effect may contain its own "=":
    // "-i>ops=write" must split into "-i" and "ops=write". Without a ">", "-o|--output=write"
    // names two spellings of one option whose value is written.
    if (gt != std::string_view::npos) {
      list = token.substr(0, gt);
      if (!applyEffect(token.substr(gt + 1), option)) return false;
    } else if (eq != std::string_view::npos) {
      list = token.substr(0, eq);
      option.value = roleNamed(token.substr(eq + 1));
      if (!option.value) return false;
    }
    option.names = optionNames(list);
    if (option.names.empty()) return false;
    entry.options.push_back(std::move(option));
  } else if (auto p = placementNamed(token)) {
    entry.operands.push_back(*p);
  } else {
    return false;
  }
  return true;
}

// A placement and whether an option's flag made it.
struct Placed {
  Placement placement;
  bool byOption = false;
};

// The role the placements give operand `n` (from 1) of `count`, the last
// that applies winning.
std::optional<Placed> placedRole(const std::vector<Placed>& placements, int n, int count) {
  std::optional<Placed> found;
  for (const auto& placed : placements) {
    const auto& p = placed.placement;
    // With "ops=read last=write" and three operands, the first two are read and the third is
    // written. "last" needs at least two operands, so a lone one stays read.
    const bool applies = (p.kind == Placement::Kind::all) || (p.kind == Placement::Kind::nth && p.n == n) ||
                         (p.kind == Placement::Kind::from && n >= p.n) ||
                         (p.kind == Placement::Kind::last && count >= 2 && n == count);
    if (applies) found = placed;
  }
  return found;
}

std::vector<Placed> ownPlacements(const Entry& e) {
  std::vector<Placed> out;
  for (const auto& p : e.operands) out.push_back({p, false});
  return out;
}

// These go behind the entry's own placements, and as the last match wins in placedRole, an option
// overrides the entry's default.
void addOptionPlacements(std::vector<Placed>& into, const Option& o) {
  for (const auto& p : o.placements) into.push_back({p, true});
}

struct OptionMatch {
  const Option* option = nullptr;
  std::optional<std::string> attached;  // "--out=F", "-oF"
};

// A program's options with those of the forms it was read through.
class OptionTable {
 public:
  // The newest form goes to the front, so a subcommand's meaning of an option is found before the
  // parent's, and readOnly can take the front as the current form. The pointers refer to the
  // lexicon's map, which must outlive the table.
  void add(const Entry* e) {
    if (e != nullptr) entries_.insert(entries_.begin(), e);
  }
  const Option* find(std::string_view name) const {
    for (const auto* e : entries_) {
      for (const auto& o : e->options) {
        if (std::find(o.names.begin(), o.names.end(), name) != o.names.end()) return &o;
      }
    }
    return nullptr;
  }
  // A read-only option of the form read so far: a program's own help or
  // version option is no such thing after a subcommand ("docker compose
  // down -v").
  bool readOnly(std::string_view name) const {
    if (entries_.empty()) return false;
    const auto* e = entries_.front();
    // Read-only options come from two places: the names of a "safe=" token, and options with the
    // effect "safe".
    if (std::find(e->readOnlyOptions.begin(), e->readOnlyOptions.end(), name) != e->readOnlyOptions.end()) return true;
    return std::any_of(e->options.begin(), e->options.end(), [&](const Option& o) {
      return o.readOnly && std::find(o.names.begin(), o.names.end(), name) != o.names.end();
    });
  }

 private:
  std::vector<const Entry*> entries_;
};

// A name without a version: "python3.11" → "python3", "gcc-12" → "gcc".
std::optional<std::string> withoutVersion(std::string_view name) {
  auto end = name.size();
  while (end > 0 && ((name[end - 1] >= '0' && name[end - 1] <= '9') || name[end - 1] == '.')) --end;
  if (end == name.size()) return std::nullopt;
  const auto digits = name.substr(end);
  if (end > 0 && name[end - 1] == '-') --end;
  if (end == 0) return std::nullopt;
  // Only whole version parts: "python3.11" keeps its "3".
  if (auto dot = digits.find('.'); dot != std::string_view::npos && name[end - 1] != '-') {
    return std::string(name.substr(0, end)) + std::string(digits.substr(0, dot));
  }
  return std::string(name.substr(0, end));
}

}  // namespace

const ProgramLexicon& ProgramLexicon::shared() {
  // A function-local static is initialised once even when several threads call at the same time;
  // afterwards the lexicon is only read.
  static const ProgramLexicon lexicon = parse(data::programs(), data::builtins());
  return lexicon;
}

ProgramLexicon ProgramLexicon::parse(std::string_view programs, std::string_view builtins) {
  ProgramLexicon lexicon;
  // Each text fills its own map, so a name repeated within one text is an error, while a name held
  // by both is settled by the merge.
  std::map<std::string, Entry, std::less<>> fromPrograms;
  std::map<std::string, Entry, std::less<>> fromBuiltins;
  lexicon.parseText(programs, "programs", fromPrograms);
  lexicon.parseText(builtins, "builtins", fromBuiltins);
  lexicon.entries_ = std::move(fromBuiltins);
  lexicon.entries_.merge(fromPrograms);  // keys already held stay the builtins'
  return lexicon;
}

void ProgramLexicon::parseText(std::string_view text, std::string_view origin,
                               std::map<std::string, Entry, std::less<>>& into) {
  std::size_t lineNumber = 0;
  for (auto line : text::split(text, '\n')) {
    // Counted before blank and comment lines are skipped, so the errors carry the line's real
    // position in the text.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](std::string_view why) {
      errors_.push_back(std::string(origin) + ":" + std::to_string(lineNumber) + ": " + std::string(why));
    };
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) {
      fail("needs one tab");
      continue;
    }
    const auto key = line.substr(0, tab);
    const auto roles = line.substr(tab + 1);
    Entry entry;
    if (roles.empty() || key.empty()) {
      fail("has no roles");
      continue;
    }
    bool ok = true;
    // The roles are split at single spaces, so a doubled space yields an empty token and rejects
    // the line. The first bad token ends the reading, which leaves one error and no half-filled
    // entry.
    for (auto token : text::split(roles, ' ')) {
      if (!ok) break;
      ok = !token.empty() && parseToken(token, entry);
      if (!ok) fail("cannot read “" + std::string(token) + "”");
    }
    if (!ok) continue;
    // Only the last word of a key may list alternatives: "git push|pull" stores the same entry
    // under "git push" and "git pull".
    const auto space = key.rfind(' ');
    const auto prefix = space == std::string_view::npos ? std::string_view() : key.substr(0, space + 1);
    const auto last = space == std::string_view::npos ? key : key.substr(space + 1);
    for (auto alternative : text::split(last, '|')) {
      auto full = std::string(prefix) + std::string(alternative);
      // emplace keeps the entry already held, so the first of two equal keys stays and the second
      // is reported.
      if (alternative.empty() || !into.emplace(full, entry).second) fail("repeats “" + full + "”");
    }
  }
}

// Exact and case-sensitive. The pointer leads into the map and is valid only as long as this
// lexicon.
const Entry* ProgramLexicon::entry(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// The exact name wins over its lower-cased form, and that over shorter ones. "python3.11" is tried
// as "python3", then as "python"; the steps stop at three or when no version is left.
const Entry* ProgramLexicon::lookup(std::string_view name) const {
  if (const auto* e = entry(name)) return e;
  auto lowered = text::asciiLowercase(name);
  if (const auto* e = entry(lowered)) return e;
  for (int k = 0; k < 3; ++k) {
    auto shorter = withoutVersion(lowered);
    if (!shorter) break;
    lowered = *shorter;
    if (const auto* e = entry(lowered)) return e;
  }
  return nullptr;
}

Reading ProgramLexicon::read(std::string_view cmd, const std::vector<std::string>& args) const {
  Reading reading;
  const Entry* entry = lookup(cmd);
  if (entry == nullptr) {
    // Without an entry nothing is known about the words, so they all get Role::unknown, and those
    // without a leading dash count as operands.
    for (const auto& a : args) reading.words.push_back({a, Role::unknown, !text::startsWith(a, "-")});
    return reading;
  }
  reading.known = true;
  reading.form = std::string(cmd);
  OptionTable options;
  options.add(entry);
  std::vector<Placed> placements = ownPlacements(*entry);
  bool readsOnly = entry->readsOnly;
  bool later = entry->later;
  bool net = entry->net;
  bool readOnly = false;
  bool laterByOption = false;
  std::vector<std::string> optionsBeforeForm;  // the option words before a subcommand
  bool subcommandsOpen = true;
  // A subcommand replaces the operand placements, including those added by options before it, and
  // also `readsOnly` and `later`. `net` only accumulates: once a form or an option has set it, it
  // stays.
  auto enter = [&](const Entry* e, std::string key) {
    entry = e;
    options.add(e);
    placements = ownPlacements(*e);  // a form's operands are its own
    readsOnly = e->readsOnly;
    later = e->later;
    net = net || e->net;
    reading.form = std::move(key);
  };
  std::vector<std::size_t> operands;
  bool optionsEnd = false;
  // A program that only reads makes its option values read too, whatever role the entry gives
  // them. Call this only for an option that takes a value, as it dereferences the optional.
  auto valueRole = [&](const Option* o) { return readsOnly ? Role::read : *o->value; };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    // Only the first "--" is dropped; a second one is an ordinary operand.
    if (a == "--" && !optionsEnd) {
      optionsEnd = true;
      continue;
    }
    // A lone "-" is an operand, not an option.
    const bool isOption = !optionsEnd && a.size() > 1 && a[0] == '-';
    if (!isOption) {
      // A subcommand: the first operands, while they name a form, one word
      // or two ("docker volume rm" without an entry for "docker volume").
      if (subcommandsOpen && operands.empty()) {
        // Entering a form leaves the search open, so forms can nest: after "docker compose", the
        // next word is tried as "docker compose down".
        const auto key = reading.form + " " + a;
        if (const auto* sub = this->entry(key)) {
          enter(sub, key);
          continue;
        }
        if (i + 1 < args.size() && !text::startsWith(args[i + 1], "-")) {
          const auto deeper = key + " " + args[i + 1];
          if (const auto* sub = this->entry(deeper)) {
            enter(sub, deeper);
            ++i;
            continue;
          }
        }
        // The first operand that names no form ends the search, so a later file called "push" is
        // not taken for a subcommand.
        subcommandsOpen = false;
      }
      const int n = static_cast<int>(operands.size()) + 1;
      // The total is not known yet, so `n` also stands in as the count. A command role must be
      // settled at once, since the rest belongs to the inner command: with "op2+=cmd" and the
      // arguments "5 ls -l", "5" is an operand, `commandFrom` becomes 1, and "-l" is never read as
      // an option of the outer program.
      const auto placed = placedRole(placements, n, n);
      if (placed && placed->placement.role == Role::command) {
        reading.commandFrom = i;
        break;
      }
      operands.push_back(i);
      // The role is provisional; the pass after the loop sets it.
      reading.words.push_back({a, Role::read, true});
      continue;
    }
    // An option: the whole word first ("-exec", "-es"), then "--name=value",
    // then a cluster of letters.
    OptionMatch match;
    std::string_view name = a;
    if (const auto* o = options.find(a)) {
      match.option = o;
    } else if (const auto eq = a.find('='); eq != std::string::npos) {
      name = std::string_view(a).substr(0, eq);
      match.option = options.find(name);
      match.attached = a.substr(eq + 1);
    }
    // Remembered because a subcommand found later may list them as read-only. "-vn" is kept as
    // "-vn", "-v" and "-n", unless the table knows it as a whole option.
    if (subcommandsOpen && operands.empty() && optionsBeforeForm.size() < 16) {
      const auto eq = a.find('=');
      optionsBeforeForm.emplace_back(eq == std::string::npos ? a : a.substr(0, eq));
      // A short cluster's letters; a whole option is one ("-hda" is no "-h").
      if (a.size() > 2 && a.size() <= 4 && a[1] != '-' && eq == std::string::npos && options.find(a) == nullptr) {
        for (std::size_t k = 1; k < a.size(); ++k) optionsBeforeForm.push_back(std::string{'-', a[k]});
      }
    }
    // A single-dash word with a dash inside is one long option
    // ("-auto-approve"), not a cluster of letters.
    const bool longWord = !text::startsWith(a, "--") && a.find('-', 1) != std::string::npos;
    if (match.option == nullptr && !text::startsWith(a, "--") && !match.attached && !longWord) {
      // "-abc": each letter until one takes a value, which is the rest. A
      // read-only letter counts in a short cluster ("-avn"), or in a longer
      // one whose letters the entry all knows: "-json" is no "-n".
      const bool allKnown = std::all_of(a.begin() + 1, a.end(), [&](char c) {
        return options.find(std::string{'-', c}) != nullptr || options.readOnly(std::string{'-', c});
      });
      bool consumedNext = false;
      for (std::size_t k = 1; k < a.size(); ++k) {
        const std::string letter{'-', a[k]};
        const auto* o = options.find(letter);
        if ((a.size() <= 4 || allKnown) && options.readOnly(letter)) readOnly = true;
        if (o == nullptr) continue;
        laterByOption = laterByOption || o->later;
        net = net || o->net;
        addOptionPlacements(placements, *o);
        if (o->value) {
          // If "-o" takes a value, "-vofile" gives it "file", and "-vo" takes the next argument.
          // The break keeps the letters of the value from being read as options.
          if (k + 1 < a.size()) {
            reading.words.push_back({a.substr(k + 1), valueRole(o), false, true});
          } else if (i + 1 < args.size()) {
            reading.words.push_back({args[i + 1], valueRole(o), false, true});
            consumedNext = true;
          }
          break;
        }
      }
      if (consumedNext) ++i;
      continue;
    }
    if (options.readOnly(name)) readOnly = true;
    if (match.option == nullptr) {
      // An option the entry does not list: its value may be anything.
      if (match.attached) {
        reading.words.push_back({*match.attached, readsOnly ? Role::read : Role::unknown, false, true});
      }
      // Nothing says that this option takes a value, so the next argument is judged on its own, as
      // an operand or an option.
      continue;
    }
    const auto* o = match.option;
    laterByOption = laterByOption || o->later;
    net = net || o->net;
    // This also reaches operands already passed, because their roles are worked out after the
    // loop; a flag behind the file names counts as much as one before them.
    addOptionPlacements(placements, *o);
    if (!o->value) continue;
    if (match.attached) {
      reading.words.push_back({*match.attached, valueRole(o), false, true});
    } else if (i + 1 < args.size()) {
      // The next argument is taken even if it starts with a dash, and skipped so that it is not
      // read again.
      reading.words.push_back({args[++i], valueRole(o), false, true});
    }
  }
  // The operands' roles, now that their number is known.
  const int count = static_cast<int>(operands.size());
  int n = 0;
  for (auto& w : reading.words) {
    // Option values already have their roles and must not shift the numbering of the operands.
    if (!w.operand) continue;
    ++n;
    // In a form that only reads, placements are ignored, even those from options. An operand that
    // no placement covers is read as well.
    const auto placed = readsOnly ? std::nullopt : placedRole(placements, n, count);
    w.role = placed ? placed->placement.role : Role::read;
    w.byOption = placed && placed->byOption;
  }
  // Options given before the subcommand are read by it too ("rclone -n
  // delete").
  for (const auto& name : optionsBeforeForm) {
    if (std::find(entry->readOnlyOptions.begin(), entry->readOnlyOptions.end(), name) != entry->readOnlyOptions.end()) {
      readOnly = true;
    }
  }
  reading.readOnlyForm = readOnly;
  // What an option set survives a change of form, while `later` is that of the last form entered.
  reading.later = later || laterByOption;
  reading.laterByOption = laterByOption;
  reading.ruled = entry->ruled;
  reading.net = net;
  return reading;
}

}  // namespace korvex::lexicon
