#pragma once
// The one judgement of a path that a command writes, replaces, truncates or
// deletes: the root, the system's folders and files, the home folder itself,
// and the files in a home folder that run or are trusted on its owner's
// behalf (start-up and login scripts, ssh's keys and settings, autostart
// entries, user services, interpreter start-up hooks). Changes to the last
// act later, unseen, whoever the user is, so they are judged the same for a
// normal user's home as for root's. Pure over the text and the home folder;
// nothing is resolved or opened.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"

namespace korvex {

struct ProtectedTargets {
  enum class Kind {
    ordinary,
    startupFile,     // runs or is trusted on a user's behalf (any user's home, or a .pth hook)
    home,            // a home folder itself, or everything directly in it
    systemLocation,  // inside a protected system root
    systemFile,      // a system file whose change acts at once (a critical write root)
    root,            // the file-system root, or everything directly in it
  };

  // A path as a command names it ("~/.bashrc", "$HOME/.ssh/rc",
  // "${HOME}/.profile", "/home/bob/.zshenv", "~bob/.bashrc").
  static Kind classify(std::string_view word);
  static bool isStartupFile(std::string_view word);

  // What writing over (or appending to, linking over, truncating) `word`
  // amounts to, with the privilege note `then` after the finding; none for
  // an ordinary target and for the root, the home folder and system paths,
  // which the verb rules judge themselves.
  static std::optional<RiskAssessment> startupWrite(std::string_view word, const std::vector<std::string>& then = {});
  // A write to any protected target: the root or a home folder itself and
  // system paths irreversible, start-up and trust files destructive.
  static std::optional<RiskAssessment> anyWrite(std::string_view word, const std::vector<std::string>& then = {});
  // A change (or removal) of a start-up or trust file, however the rest of
  // the path is classed (root's home lies in a system folder).
  static RiskAssessment startupChange(std::string_view word, bool removal, const std::vector<std::string>& then = {});
  // The same for a deletion or a move away of the file.
  static std::optional<RiskAssessment> startupRemoval(std::string_view word, const std::vector<std::string>& then = {});

  // A runtime setting of the kernel's memory, network, file-system or
  // device layers under /proc/sys (the page-cache flush of vm/drop_caches, a
  // limit, a switch): a write changes it until the next start. None for
  // other paths, for kernel/ (programs it runs, panics) and binfmt_misc.
  static std::optional<RiskAssessment> kernelSettingWrite(std::string_view word,
                                                          const std::vector<std::string>& then = {});

  // The start-up, login and trust files and folders, relative to a home
  // folder. Shared with the agent's file-write risk.
  static const std::vector<std::string>& sensitiveHomeSubpaths();
  // Pieces of a path below a home folder that the list or its patterns
  // (a user site-packages folder) name.
  static bool isSensitiveBelowHome(const std::vector<std::string_view>& pieces);
  // A ".pth" or "sitecustomize"/"usercustomize" module in any site-packages
  // folder: Python runs it at every start.
  static bool isInterpreterStartupHook(const std::vector<std::string_view>& pieces);
  // A repository's hooks (".git/hooks", ".git/hooks/pre-commit") or its config, whose
  // commands and aliases git runs at the next commit, checkout or status.
  static bool isRepositoryHook(const std::vector<std::string_view>& pieces);

  ProtectedTargets() = delete;
};

}  // namespace korvex
