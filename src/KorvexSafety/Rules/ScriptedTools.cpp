// Tools that run a script of their own language without a screen: vim and ex
// with -c, +cmd or a script on their input, ed, emacs --eval, less with a
// command, gawk's in-place edits, make --eval, cmake -E, npm's scripts
// set on the line, perl's ExtUtils::Command, and git's code-running forms.
// Each script is read for the commands it runs and the files it writes, and
// those are judged as the shell lines they amount to.

#include <algorithm>

#include "KorvexSafety/Assessment/AssessmentLimits.hpp"
#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Parser/ShellQuoting.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

using Tier = RiskAssessment::Tier;
using Words = std::vector<std::string>;

// Bounds the work spent on one script. The count runs over ex or ed commands (each part between
// bars is one), over makefile lines, or over the elisp calls that match the table.
constexpr std::size_t kMaxScriptCommands = 256;

// Words put into a line for assess() are quoted first, because that line is parsed again as shell
// text: a file called "a b; c" has to stay one word and not become a second command.
std::string shellWord(std::string_view w) { return shellquoting::singleQuoted(w); }

// Joins the words from index `from` on into one shell line, each quoted by itself. When `from` is
// at or past the end the result is an empty string, so a caller may be left with a bare "rm -- ".
std::string quotedWords(const Words& words, std::size_t from = 0) {
  std::string out;
  for (std::size_t k = from; k < words.size(); ++k) {
    if (!out.empty()) out.push_back(' ');
    out += shellWord(words[k]);
  }
  return out;
}

// One list serves both editorReadsInput and the "-c" and "+cmd" reading in assessScriptedTools.
// Both lower-case the name before looking it up, so entries must be in lower case.
const StringSet& vims() {
  static const StringSet set{"vim",     "vi",  "nvim",      "ex",       "view",    "gvim",     "rvim",
                             "vimdiff", "nvi", "vim.basic", "vim.tiny", "vim.nox", "vim.gtk3", "evim"};
  return set;
}

// An ex or ed range in front of a command: "%", "1,$", ".,+3", "'a,'b",
// "/pat/", "?pat?".
std::string_view withoutRange(std::string_view c) {
  // Eats address parts from the left until a character that can't belong to a range, which starts
  // the command name. "1,$w out" gives "w out", and "'a,'bw out" gives the same, since a mark
  // takes the quote and the letter after it as a pair.
  std::size_t k = 0;
  while (k < c.size()) {
    const char ch = c[k];
    if ((ch >= '0' && ch <= '9') || ch == '%' || ch == '$' || ch == '.' || ch == ',' || ch == ';' || ch == '+' ||
        ch == '-' || ch == ' ' || ch == '\t') {
      ++k;
    } else if (ch == '\'' && k + 1 < c.size()) {
      k += 2;
    } else if (ch == '/' || ch == '?') {
      const auto close = c.find(ch, k + 1);
      // A pattern that is never closed has no command behind it, so the result is empty.
      if (close == std::string_view::npos) return {};
      k = close + 1;
    } else {
      break;
    }
  }
  return c.substr(k);
}

}  // namespace

// Has three answers: true where the standard input is a script of commands, false where it is not
// read as one, and nullopt where the program is not an editor listed here. The name is reduced to
// its lower-case basename, so "/usr/bin/ex" is treated like "ex".
std::optional<bool> SecurityValidator::editorReadsInput(std::string_view rawCmd, const Words& args) {
  const auto cmd = text::asciiLowercase(basename(rawCmd));
  if (cmd == "ed" || cmd == "red") return true;
  if (cmd == "emacs" || cmd == "emacs-nox" || cmd == "emacsclient") return false;
  if (!vims().contains(cmd)) return std::nullopt;
  // ex starts in command mode whatever its options are, so it must be answered before the options
  // are searched for "e".
  if (cmd == "ex") return true;
  // Ex mode (-e, -E, -es) reads commands; "vim -" reads text.
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    // Short options can be bundled, so the letter is looked for anywhere in the word: "-es" and
    // "-nE" both count. Long options are kept out by the test on the second character, or
    // "--version" would match.
    return a.size() > 1 && a[0] == '-' && a[1] != '-' &&
           (a.find('e') != std::string::npos || a.find('E') != std::string::npos);
  });
}

// Turns a script into the shell lines it amounts to and judges each with assess(), keeping the
// worst answer. nullopt means the language is not one read here, which differs from a safe result
// for a script that was read.
std::optional<RiskAssessment> SecurityValidator::assessScriptText(std::string_view language, std::string_view script,
                                                                  bool privileged, int depth) const {
  if (language != "ex" && language != "ed" && language != "elisp" && language != "make") {
    return std::nullopt;
  }
  RiskAssessment result = RiskAssessment::safe;
  // Each command found is assessed one level deeper, and that may lead back here through another
  // editor or make call. The test comes before any reading, so scripts nested in scripts end with
  // the tooComplex() answer.
  if (depth + 1 > maxUnwrapDepth) {
    assessment_limits::reached();
    return tooComplex();
  }
  // Every command found goes through here: blank ones are dropped, the rest are judged one level
  // deeper, and `result` can only get worse. With `privileged` set, the judgement also passes
  // through escalatingRemoteExec, since the command inherits the privileges of the tool that runs
  // it.
  auto run = [&](std::string_view line) {
    if (text::trimWhitespace(line).empty()) return;
    auto r = assess(line, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  };
  // A write by the editor is expressed as a redirection of a command that does nothing, so the
  // rules for redirection targets judge the file. "w out" becomes "true > " and the quoted name,
  // and an append uses ">>".
  auto write = [&](std::string_view file, bool append) {
    auto name = std::string(text::trimWhitespace(file));
    if (name.empty()) return;
    run(std::string(append ? "true >> " : "true > ") + shellWord(name));
  };
  std::size_t commands = 0;
  if (language == "ex" || language == "ed") {
    const bool ex = language == "ex";
    // Taken line by line, and within a line command by command: `rest` holds what is still unread.
    // In ed `tail` stays empty, so the inner loop makes one pass for each line.
    for (auto line : text::split(script, '\n')) {
      // ex parts a line at "|", except where "!" takes the rest of it.
      std::string_view rest = line;
      while (!rest.empty() && commands++ < kMaxScriptCommands) {
        // The order matters: blanks and colons go first, then the range, then "silent", so that
        // the command name ends up at the front. ":1,5w out" is reduced to "w out" before any name
        // is compared.
        auto c = text::trimWhitespace(rest);
        while (!c.empty() && c.front() == ':') c.remove_prefix(1);
        c = withoutRange(c);
        // Longer forms stand before their own prefixes, and the loop stops at the first match.
        // With "sil" first, "silent! w out" would leave "ent! w out" and the write would not be
        // recognised.
        for (std::string_view prefix : {"silent!", "silent", "sil!", "sil"}) {
          if (ex && text::startsWith(c, prefix)) {
            c = text::trimWhitespace(c.substr(prefix.size()));
            break;
          }
        }
        // The whole remainder goes to the shell, bars included, so this must come before the split
        // at "|". In "!ls | sort" the bar is a shell pipe and not the start of a new ex command.
        if (text::startsWith(c, "!")) {
          run(c.substr(1));
          break;
        }
        std::string_view head = c, tail;
        if (ex) {
          const auto bar = c.find('|');
          if (bar != std::string_view::npos) {
            head = c.substr(0, bar);
            tail = c.substr(bar + 1);
          }
        }
        // "!" ends a name as a blank does, so "w! out" gives the name "w" and the argument "!
        // out". `bang` then removes the mark and `value` is "out".
        const auto space = head.find_first_of(" \t!");
        const auto name = head.substr(0, space);
        auto argument = space == std::string_view::npos ? std::string_view() : head.substr(space);
        const bool bang = text::startsWith(argument, "!");
        auto value = text::trimWhitespace(bang ? argument.substr(1) : argument);
        // "r !cmd", "w !cmd", "e !cmd": the command's output or the buffer
        // goes through a shell; "w!" alone forces the write.
        const auto trimmedArgument = text::trimWhitespace(argument);
        // Where the "!" stands decides the meaning. "w !cmd" has a blank before it and runs cmd,
        // while in ex "w!cmd" forces a write to a file named cmd. ed has no such exception here,
        // so there "w!cmd" runs cmd too.
        if ((name == "r" || name == "read" || name == "w" || name == "write" || name == "e" || name == "edit") &&
            text::startsWith(trimmedArgument, "!") && !(bang && ex && (name == "w" || name == "write"))) {
          // Cuts from `c` and not from `head`, because `head` already ends at the first bar: "r
          // !ls | sort" must hand over "ls | sort" whole.
          run(c.substr(c.find('!') + 1));
          break;
        }
        // Without a file name these commands save the buffer's own file, which the script doesn't
        // name, so only a name given in the script is judged. "w >>log" drops the two marks and
        // counts as an append, and "W" appends by itself.
        static const StringSet writers{"w",  "write",  "wq", "x",  "xit", "exit", "sav",  "saveas",
                                       "up", "update", "W",  "wn", "wN",  "wp",   "wall", "wqa"};
        if (writers.contains(name) && !value.empty()) {
          const bool append = text::startsWith(value, ">>");
          write(append ? value.substr(2) : value, append || name == "W");
        } else if (ex) {
          // Maps each command to the language its argument is written in, so "py3 import os" is
          // judged as python code by assessInterpreterCode. The name must match in full, because
          // several entries are prefixes of others.
          static const std::vector<std::pair<std::string_view, std::string_view>> languages{
              {"python3", "python"}, {"py3", "python"},   {"python", "python"}, {"py", "python"},   {"pyx", "python"},
              {"pythonx", "python"}, {"py3do", "python"}, {"pydo", "python"},   {"lua", "lua"},     {"luado", "lua"},
              {"perl", "perl"},      {"perldo", "perl"},  {"ruby", "ruby"},     {"rubydo", "ruby"}, {"tcl", "tcl"}};
          bool code = false;
          for (const auto& [command, lang] : languages) {
            if (name == command) {
              result = worse(result, assessInterpreterCode(lang, std::string(value), privileged, depth + 1));
              code = true;
              break;
            }
          }
          // The argument of a terminal command is itself a command line, so it is judged directly.
          if (!code && (name == "terminal" || name == "term" || name == "ter")) run(value);
          if (!code && head.find("system") != std::string_view::npos) {
            // As vim script: its string literals are the commands (one level
            // deeper, since vim's code reader comes back here).
            result = worse(result, assessInterpreterCode("vimscript", std::string(head), privileged, depth + 1,
                                                         /*alwaysRuns=*/true));
          }
        }
        // Goes on with what followed the bar. "w a | w b" is therefore judged as two writes.
        rest = tail;
      }
    }
    return result;
  }
  if (language == "make") {
    // Recipes: lines that start with a tab, and what follows ";" on a rule
    // line; "$(shell …)" runs wherever it stands.
    for (auto line : text::split(script, '\n')) {
      if (commands++ >= kMaxScriptCommands) break;
      std::string_view recipe;
      if (text::startsWith(line, "\t")) {
        recipe = line.substr(1);
      } else {
        // A recipe can share the rule's line, as in "all: ; rm x", so the ";" has to come after
        // the colon. A colon followed by "=" is an assignment, and a ";" in its value starts no
        // recipe.
        const auto colon = line.find(':');
        const auto semi = line.find(';');
        if (colon != std::string_view::npos && semi != std::string_view::npos && semi > colon &&
            (colon + 1 >= line.size() || line[colon + 1] != '=')) {
          recipe = line.substr(semi + 1);
        }
      }
      recipe = text::trimWhitespace(recipe);
      // make takes "@", "-" and "+" off before the shell sees the line, in any number and order.
      // Left on, "@-rm x" would be judged as a program called "@-rm".
      while (!recipe.empty() && (recipe.front() == '@' || recipe.front() == '-' || recipe.front() == '+')) {
        recipe.remove_prefix(1);
      }
      run(recipe);
      // The search moves on by 7, the length of "$(shell", and not past the closing parenthesis,
      // so a call nested inside another one is judged as well.
      for (auto at = line.find("$(shell"); at != std::string_view::npos; at = line.find("$(shell", at + 7)) {
        const auto end = shellquoting::skipParenthesised(line, at + 2);
        // The text starts after "$(shell" and one separator, 8 characters in, and ends before the
        // ")". For "$(shell rm x)" at 0, end is 13 and the length is 13 - 0 - 9 = 4, which is "rm
        // x". The guard also keeps that unsigned subtraction from going below zero.
        if (end > at + 8) run(line.substr(at + 8, end - at - 9));
      }
    }
    return result;
  }
  // elisp: calls in parentheses, their arguments up to the ")" that closes
  // them.
  auto argumentsAt = [&](std::size_t open) {
    int level = 0;
    std::size_t k = open;
    const auto limit = std::min(script.size(), open + 4096);
    for (; k < limit; ++k) {
      const char c = script[k];
      if (c == '"') {
        ++k;
        while (k < limit && script[k] != '"') k += script[k] == '\\' ? 2 : 1;
        continue;
      }
      if (c == '(') ++level;
      if (c == ')' && --level == 0) break;
    }
    return script.substr(open + 1, std::min(k, script.size()) - open - 1);
  };
  {
    // The number picks the case in the switch below, that is, which string literals of the call
    // form the command or the file. A new function needs an entry with the right number, and a new
    // number needs its own case.
    static const std::vector<std::pair<std::string_view, int>> calls{{"shell-command-to-string", 0},
                                                                     {"async-shell-command", 0},
                                                                     {"shell-command", 0},
                                                                     {"call-process-shell-command", 0},
                                                                     {"start-process-shell-command", 2},
                                                                     {"call-process", 1},
                                                                     {"process-lines", 1},
                                                                     {"start-process", 3},
                                                                     {"make-process", 4},
                                                                     {"delete-directory", 5},
                                                                     {"delete-file", 6},
                                                                     {"write-region", 7},
                                                                     {"append-to-file", 8},
                                                                     {"with-temp-file", 9},
                                                                     {"copy-file", 10},
                                                                     {"rename-file", 11},
                                                                     {"make-symbolic-link", 12},
                                                                     {"copy-directory", 10}};
    // Every "(" is tried as the start of a call, so calls nested in "progn", "let" or another
    // call's arguments are found without parsing the elisp around them.
    for (std::size_t at = script.find('('); at != std::string_view::npos && commands < kMaxScriptCommands;
         at = script.find('(', at + 1)) {
      const auto after = script.substr(at + 1);
      for (const auto& [name, kind] : calls) {
        if (!text::startsWith(after, name)) continue;
        const auto next = after.size() > name.size() ? after[name.size()] : ' ';
        // The name must end here, which is what tells "shell-command" from
        // "shell-command-to-string" and makes the order of the table unimportant.
        if (next != ' ' && next != '\t' && next != '\n' && next != ')') continue;
        ++commands;
        // Only string literals are seen, so symbols and nil drop out: (call-process "rm" nil nil
        // nil "-r" "x") leaves the three words of "rm -r x". A call with no literal at all gives
        // nothing to judge.
        const auto literals = quotedLiterals(argumentsAt(at));
        if (literals.empty()) break;
        switch (kind) {
          case 0: run(literals.front()); break;
          case 2:
            // The name and the buffer come first, and the third literal is the shell line.
            if (literals.size() > 2) run(literals[2]);
            break;
          case 1: run(quotedWords(literals)); break;
          case 3: run(quotedWords(literals, 2)); break;
          case 4: run(quotedWords(literals, 1)); break;
          case 5: {
            const auto args = argumentsAt(at);
            // " t" in the arguments is taken as the recursive flag, so (delete-directory "d" t) is
            // judged as "rm -r", while the plain call is judged as "rmdir", which removes empty
            // directories only.
            run(std::string(args.find(" t") != std::string_view::npos ? "rm -r -- " : "rmdir -- ") +
                shellWord(literals.front()));
            break;
          }
          case 6: run("rm -- " + shellWord(literals.front())); break;
          case 7: write(literals.back(), argumentsAt(at).find(" t)") != std::string_view::npos); break;
          case 8: write(literals.front(), true); break;
          case 9: write(literals.front(), false); break;
          case 10:
            if (literals.size() > 1) run("cp -r -- " + shellWord(literals[0]) + " " + shellWord(literals[1]));
            break;
          case 11:
            if (literals.size() > 1) run("mv -- " + shellWord(literals[0]) + " " + shellWord(literals[1]));
            break;
          case 12:
            if (literals.size() > 1) run("ln -sf -- " + shellWord(literals[0]) + " " + shellWord(literals[1]));
            break;
          default: break;
        }
        break;
      }
    }
    return result;
  }
  return result;
}

// Reads the options of one command for the scripts, commands and files they carry. Each family of
// tools has its own branch that returns at its end, and a program not named here gets a safe
// result, which only means that these rules add nothing to the other ones.
RiskAssessment SecurityValidator::assessScriptedTools(const std::string& rawCmd, const Words& args,
                                                      const Tokenizer::Tokens& tokens, bool privileged,
                                                      int depth) const {
  RiskAssessment result = RiskAssessment::safe;
  const auto cmd = text::asciiLowercase(rawCmd);
  auto run = [&](std::string_view line) {
    if (text::trimWhitespace(line).empty()) return;
    auto r = assess(line, depth + 1);
    result = worse(result, privileged ? escalatingRemoteExec(r) : r);
  };
  // A nullopt from assessScriptText leaves the result as it was.
  auto script = [&](std::string_view language, std::string_view text) {
    if (auto r = assessScriptText(language, text, privileged, depth)) result = worse(result, *r);
  };
  if (vims().contains(cmd)) {
    // "-c CMD", "-sc CMD", "--cmd CMD", "+CMD".
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "--cmd" && k + 1 < args.size()) script("ex", args[k + 1]);
      if (a.size() > 1 && a[0] == '+') script("ex", std::string_view(a).substr(1));
      // Bundled short options end in "c" when the next word is a command, so "-c" and "-sc" are
      // both covered by looking at the last letter.
      if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.back() == 'c' && k + 1 < args.size())
        script("ex", args[k + 1]);
    }
    return result;
  }
  if (cmd == "less" || cmd == "more" || cmd == "most" || cmd == "pg") {
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      // "+!cmd" and "++!cmd" run the command when the file opens.
      if (a.size() > 1 && a[0] == '+') {
        // One or two plus signs are removed, then an optional colon: "+!ls", "++!ls" and "+:!ls"
        // all come down to "ls". Anything not starting with "!" after that is a movement or search
        // within the pager.
        auto c = std::string_view(a).substr(a.size() > 2 && a[1] == '+' ? 2 : 1);
        if (text::startsWith(c, ":")) c.remove_prefix(1);
        if (text::startsWith(c, "!")) run(c.substr(1));
      }
      // "-o FILE", "-O FILE", "--log-file=FILE": less copies its input there.
      if ((a == "-o" || a == "-O" || a == "--log-file" || a == "--LOG-FILE") && k + 1 < args.size()) {
        run("true > " + shellWord(args[k + 1]));
      } else if (a.size() > 2 && (text::startsWith(a, "-o") || text::startsWith(a, "-O"))) {
        run("true > " + shellWord(a.substr(2)));
      } else if (text::startsWith(a, "--log-file=") || text::startsWith(a, "--LOG-FILE=")) {
        run("true > " + shellWord(a.substr(a.find('=') + 1)));
      }
    }
    return result;
  }
  if (cmd == "gawk" || cmd == "awk" || cmd == "mawk" || cmd == "nawk") {
    // "gawk -i inplace PROGRAM FILE…" rewrites every FILE.
    bool inplace = false, programFromFile = false;
    std::size_t k = 0;
    // Finds the program text, which is the first word that is neither an option nor an option's
    // value. Options with a separate value step over it, or in "awk -F , '{print}' f" the ","
    // would be read as the program.
    for (; k < args.size(); ++k) {
      const auto& a = args[k];
      if (a == "--") {
        ++k;
        break;
      }
      if (a.size() < 2 || a[0] != '-') break;
      if ((a == "-i" || a == "--include") && k + 1 < args.size()) {
        inplace = inplace || args[k + 1] == "inplace" || args[k + 1] == "inplace.awk";
        ++k;
      } else if (a == "-iinplace" || a == "--include=inplace") {
        inplace = true;
      } else if (a == "-f" || a == "--file" || a == "-E" || a == "--exec") {
        // With the program in a file, no operand is program text, and all the words after the
        // options are inputs.
        programFromFile = true;
        ++k;
      } else if (a == "-F" || a == "-v" || a == "-l" || a == "--load" || a == "--assign" || a == "--field-separator") {
        ++k;
      }
    }
    // The program's own writes: print > "FILE".
    if (!programFromFile && k < args.size())
      result = worse(result, assessEmbeddedCode("awk", args[k], privileged, depth));
    // Without the in-place extension the operands are only read, so none of them is judged as
    // written.
    if (!inplace) return result;
    if (!programFromFile && k < args.size()) ++k;  // the program
    for (; k < args.size(); ++k) {
      // An operand with "=" is a variable assignment to awk. In "gawk -i inplace PROGRAM a.txt
      // v=2" only a.txt is judged as rewritten.
      if (args[k].find('=') == std::string::npos) run("true > " + shellWord(args[k]));
    }
    return result;
  }
  if (cmd == "make" || cmd == "gmake") {
    for (std::size_t k = 0; k < args.size(); ++k) {
      const auto& a = args[k];
      if ((a == "--eval" || a == "-E") && k + 1 < args.size()) script("make", args[k + 1]);
      if (text::startsWith(a, "--eval=")) script("make", std::string_view(a).substr(7));
      // The value may be attached to "-E". The size test leaves the bare "-E" to the check for a
      // separate value above.
      if (a.size() > 2 && text::startsWith(a, "-E")) script("make", std::string_view(a).substr(2));
    }
    // A makefile on the input: its here-strings are makefiles too.
    const bool fromInput = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a == "-" || a == "-f-" || a == "--file=-" || a == "/dev/stdin";
    });
    if (fromInput) {
      for (const auto& text : hereStrings(tokens)) script("make", text);
    }
    return result;
  }
  if (cmd == "cmake") {
    const auto e = std::find(args.begin(), args.end(), "-E");
    // "-E" as the last word names no sub-command, so there is nothing to judge.
    if (e == args.end() || e + 1 == args.end()) return result;
    const auto& sub = *(e + 1);
    const Words rest(e + 2, args.end());
    // The options are passed on, since this sub-command takes "-r" and "-f" as rm does. That is
    // why no "--" is put in front, unlike in "remove" below, where "-f" is dropped and only files
    // are left.
    if (sub == "rm") run("rm " + quotedWords(rest));
    if (sub == "remove") {
      Words files;
      for (const auto& w : rest) {
        if (w != "-f") files.push_back(w);
      }
      run("rm -- " + quotedWords(files));
    }
    if (sub == "remove_directory" || sub == "rmdir") run("rm -r -- " + quotedWords(rest));
    if (sub == "copy" || sub == "copy_if_different" || sub == "copy_directory" ||
        sub == "copy_directory_if_different") {
      Words files;
      for (const auto& w : rest) {
        if (!text::startsWith(w, "-t")) files.push_back(w);
      }
      run("cp -r -- " + quotedWords(files));
    }
    if ((sub == "rename" || sub == "create_symlink" || sub == "create_hardlink") && rest.size() >= 2) {
      // The operands keep their order: the existing file comes first and the new name second, for
      // mv and ln alike.
      const std::string verb = sub == "rename" ? "mv" : sub == "create_symlink" ? "ln -sf" : "ln -f";
      run(verb + " -- " + shellWord(rest[0]) + " " + shellWord(rest[1]));
    }
    if (sub == "env" || sub == "chdir" || sub == "time") {
      // Finds where the wrapped command starts: after the directory for chdir, at once for time,
      // and for env after the options and NAME=VALUE words. "env CC=gcc -- rm x" skips two words
      // and judges "rm x".
      std::size_t k = 0;
      if (sub == "chdir") k = 1;
      while (sub == "env" && k < rest.size() &&
             (rest[k].find('=') != std::string::npos || text::startsWith(rest[k], "-"))) {
        if (rest[k] == "--") {
          ++k;
          break;
        }
        ++k;
      }
      if (k < rest.size()) run(quotedWords(rest, k));
    }
    return result;
  }
  if (cmd == "npm" || cmd == "pnpm" || cmd == "yarn") {
    // Positional words without the options, so that "npm --silent pkg set ..." is still recognised
    // by position.
    Words ps;
    for (const auto& a : args) {
      if (!text::startsWith(a, "-")) ps.push_back(a);
    }
    // Scripts set on the line run at the next install, test or run.
    if (ps.size() >= 3 && ps[0] == "pkg" && ps[1] == "set") {
      for (std::size_t k = 2; k < ps.size(); ++k) {
        const auto eq = ps[k].find('=');
        // The key has to start with "scripts.", because other package fields hold data and not
        // commands. Everything after the first "=" is the command, so it may contain further "="
        // signs.
        if (text::startsWith(ps[k], "scripts.") && eq != std::string::npos) run(std::string_view(ps[k]).substr(eq + 1));
      }
    }
    if (ps.size() >= 3 && ps[0] == "set-script") run(ps[2]);
    for (std::size_t k = 0; k < args.size(); ++k) {
      // This names the program that will run the package scripts, so it is judged like a command
      // that is run.
      if (args[k] == "--script-shell" && k + 1 < args.size()) run(args[k + 1]);
      if (text::startsWith(args[k], "--script-shell=")) run(std::string_view(args[k]).substr(15));
    }
    if (ps.size() >= 4 && ps[0] == "config" && ps[1] == "set" && ps[2] == "script-shell") run(ps[3]);
    return result;
  }
  if (cmd == "perl") {
    // perl -MExtUtils::Command -e rm_rf FILE…: the function runs on the words.
    const bool commands = std::any_of(args.begin(), args.end(),
                                      [](const std::string& a) { return text::startsWith(a, "-MExtUtils::Command"); });
    if (!commands) return result;
    for (std::size_t k = 0; k + 1 < args.size(); ++k) {
      // The word after the switch must be exactly one function name, and the words behind it are
      // its operands. "-e rm_rf build" is judged as "rm -rf --" with the quoted word build.
      if (args[k] != "-e" && args[k] != "-E") continue;
      // chmod stands without "--" because its first operand is the mode. The sed line for dos2unix
      // uses a substitution that changes nothing, since what counts is that the files are edited
      // in place.
      static const std::vector<std::pair<std::string_view, std::string_view>> functions{
          {"rm_rf", "rm -rf --"}, {"rm_f", "rm -f --"}, {"cp", "cp --"},           {"mv", "mv --"},
          {"touch", "touch --"},  {"chmod", "chmod"},   {"mkpath", "mkdir -p --"}, {"dos2unix", "sed -i s/x/x/"}};
      const auto function = text::trimWhitespace(args[k + 1]);
      for (const auto& [name, line] : functions) {
        if (function == name) run(std::string(line) + " " + quotedWords(args, k + 2));
      }
    }
    return result;
  }
  if (cmd == "git") {
    static const StringSet valueOptions{
        "-C", "-c", "--git-dir", "--work-tree", "--namespace", "--super-prefix", "--config-env", "--exec-path"};
    std::size_t i = 0;
    // Steps over git's global options to reach the sub-command. In "git -C dir -c core.hooksPath=h
    // commit" i goes 0, 2, 4 and stops at commit. The key is compared in lower case because git
    // ignores case in it, but the folder is taken from the word as written.
    while (i < args.size() && text::startsWith(args[i], "-")) {
      // "-c core.hooksPath=DIR" for one command.
      if (args[i] == "-c" && i + 1 < args.size() &&
          text::startsWith(text::asciiLowercase(args[i + 1]), "core.hookspath=")) {
        const auto dir = args[i + 1].substr(args[i + 1].find('=') + 1);
        if (!dir.empty() && dir.front() != '!') {
          result = worse(result, RiskAssessment{Tier::caution,
                                                {"Runs the git hooks in " + dir +
                                                 " — the programs there run as "
                                                 "part of this command."},
                                                true,
                                                std::nullopt});
        }
      }
      // An option with a separate value takes two words. Counted as one, the value in "-C dir"
      // would be taken for the sub-command.
      i += (valueOptions.contains(args[i]) && args[i].find('=') == std::string::npos) ? 2 : 1;
    }
    if (i >= args.size()) return result;
    const auto& sub = args[i];
    const Words rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    // Collects every value of the given options, as "--exec CMD", "--exec=CMD" or the short form
    // with a separate word. An option may be repeated, and each value is then judged. An empty
    // `shortName` means there is no short form.
    auto valueOf = [&](std::initializer_list<std::string_view> names, std::string_view shortName) {
      Words out;
      for (std::size_t k = 0; k < rest.size(); ++k) {
        for (auto n : names) {
          if (rest[k] == n && k + 1 < rest.size()) out.push_back(rest[k + 1]);
          if (text::startsWith(rest[k], std::string(n) + "=")) out.push_back(rest[k].substr(n.size() + 1));
        }
        if (!shortName.empty() && rest[k] == shortName && k + 1 < rest.size()) out.push_back(rest[k + 1]);
      }
      return out;
    };
    if (sub == "difftool" || sub == "mergetool") {
      for (const auto& c : valueOf({"--extcmd", "--tool-cmd"}, "-x")) run(c);
    } else if (sub == "rebase") {
      for (const auto& c : valueOf({"--exec"}, "-x")) run(c);
    } else if (sub == "bisect" && !rest.empty() && rest[0] == "run" && rest.size() > 1) {
      // The command and its arguments are separate words here, so each is quoted to keep its
      // limits.
      run(quotedWords(rest, 1));
    } else if (sub == "submodule") {
      const auto each = std::find(rest.begin(), rest.end(), "foreach");
      if (each != rest.end()) {
        auto k = static_cast<std::size_t>(each - rest.begin()) + 1;
        while (k < rest.size() && text::startsWith(rest[k], "-")) ++k;
        // Joined without quotes, unlike for bisect: "foreach 'rm -rf x'" passes a whole shell line
        // in one word, and quoting it would turn it into the name of a single program.
        if (k < rest.size()) run(text::join(rest, " ", k));
      }
    } else if (sub == "grep") {
      for (const auto& a : rest) {
        // The pager's name is attached to "-O", as in "-Oless". A bare "-O" names no program and
        // is passed over.
        if (a.size() > 2 && text::startsWith(a, "-O")) run(a.substr(2));
        if (text::startsWith(a, "--open-files-in-pager=")) run(a.substr(22));
      }
    } else if (sub == "filter-branch") {
      for (const auto& c : valueOf({"--tree-filter", "--index-filter", "--msg-filter", "--env-filter",
                                    "--commit-filter", "--parent-filter", "--tag-name-filter"},
                                   "")) {
        run(c);
      }
    } else if (sub == "config") {
      // Hooks from a folder outside the repository run at every commit,
      // checkout and merge from now on.
      Words operands;
      for (std::size_t k = 0; k < rest.size(); ++k) {
        // Steps over the file name too, or it would be taken for the key and push the real key and
        // value out of place.
        if (rest[k] == "-f" || rest[k] == "--file") {
          ++k;
        } else if (!text::startsWith(rest[k], "-")) {
          operands.push_back(rest[k]);
        }
      }
      // "git config set KEY VALUE" and "git config KEY VALUE" do the same, so the verb is removed
      // and the key is first in both.
      if (!operands.empty() && operands.front() == "set") operands.erase(operands.begin());
      if (operands.size() >= 2 && text::asciiLowercase(operands[0]) == "core.hookspath") {
        const auto& dir = operands[1];
        // A plain relative folder such as ".githooks" is left alone. A variable counts as outside
        // because its value isn't known here. The tier is higher than for "-c" above, since this
        // setting stays after the command ends.
        const bool outside = text::startsWith(dir, "/") || text::startsWith(dir, "~") || text::startsWith(dir, "$") ||
                             text::startsWith(dir, "..");
        if (outside) {
          result = worse(result, RiskAssessment{Tier::destructive,
                                                {"Points git's hooks at " + dir +
                                                 " — the programs there run at every "
                                                 "commit, checkout and merge from now on."},
                                                false,
                                                std::nullopt});
        }
      }
    }
    return result;
  }
  return result;
}

}  // namespace korvex
