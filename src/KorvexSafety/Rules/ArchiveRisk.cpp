// Archives unpacked over protected targets: tar, bsdtar, unzip, cpio, 7z,
// Python's tarfile and zipfile modules and cmake's tar write every member
// into their destination folder (or, told to keep them, at the absolute and
// parent paths the members name), replacing what is there.

#include <algorithm>

#include "KorvexSafety/Assessment/SecurityValidator.hpp"
#include "KorvexSafety/Rules/ClassRulesSupport.hpp"
#include "KorvexSafety/Rules/ProtectedTargets.hpp"
#include "Platform/Text.hpp"

namespace korvex::class_rules {

namespace {

using Tier = RiskAssessment::Tier;

struct Extraction {
  bool extracts = false;
  std::optional<std::string> folder;  // where the members go; none: the working folder
  bool keepsAbsolute = false;         // members' absolute and ".." paths are kept
};

Extraction readTar(const Words& args) {
  Extraction e;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& a = args[k];
    if (a == "--extract" || a == "--get") e.extracts = true;
    if (a == "-P" || a == "--absolute-names") e.keepsAbsolute = true;
    if ((a == "-C" || a == "--directory") && k + 1 < args.size()) e.folder = args[k + 1];
    if (text::startsWith(a, "--directory=")) e.folder = a.substr(12);
    const bool cluster = a.size() > 1 && a[0] == '-' && a[1] != '-';
    // The old form: letters without a dash in the first word ("xzf").
    const bool oldForm = k == 0 && !a.empty() && a[0] != '-' &&
                         a.find_first_not_of("AcdrtuxzjJavwfpPkmhlOoBSWC") == std::string::npos;
    if (cluster || oldForm) {
      if (a.find('x') != std::string::npos) e.extracts = true;
      if (a.find('P') != std::string::npos) e.keepsAbsolute = true;
      if (a.back() == 'C' && k + 1 < args.size()) e.folder = args[k + 1];
      if (cluster && a.size() > 2 && a[1] == 'C') e.folder = a.substr(2);
    }
  }
  return e;
}

Extraction readUnzip(const Words& args) {
  Extraction e;
  e.extracts = std::none_of(args.begin(), args.end(), [](const std::string& a) {
    return a == "-l" || a == "-v" || a == "-t" || a == "-Z" || a == "-p" || a == "-c" || a == "-z";
  });
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& a = args[k];
    if (a == "-d" && k + 1 < args.size()) e.folder = args[k + 1];
    if (text::startsWith(a, "-d") && a.size() > 2) e.folder = a.substr(2);
    if (a == "-:" || (a.size() > 1 && a[0] == '-' && a.find(':') != std::string::npos)) e.keepsAbsolute = true;
  }
  return e;
}

Extraction readCpio(const Words& args) {
  Extraction e;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& a = args[k];
    if (a == "--extract" || (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('i') != std::string::npos)) {
      e.extracts = true;
    }
    if ((a == "-D" || a == "--directory") && k + 1 < args.size()) e.folder = args[k + 1];
    if (text::startsWith(a, "--directory=")) e.folder = a.substr(12);
  }
  // GNU cpio keeps members' absolute names unless told not to.
  e.keepsAbsolute = std::find(args.begin(), args.end(), "--no-absolute-filenames") == args.end();
  return e;
}

Extraction read7z(const Words& args) {
  Extraction e;
  const auto command = std::find_if(args.begin(), args.end(),
                                    [](const std::string& a) { return !text::startsWith(a, "-"); });
  e.extracts = command != args.end() && (*command == "x" || *command == "e");
  for (const auto& a : args) {
    if (text::startsWith(a, "-o") && a.size() > 2) e.folder = a.substr(2);
    if (a == "-spf" || a == "-spf2") e.keepsAbsolute = true;
  }
  return e;
}

// The first quoted literal after `from` in `code`, if the next thing there
// is one ("'/'" in "extractall('/')", "path='/'" included).
std::optional<std::string> literalAt(std::string_view code, std::size_t from) {
  while (from < code.size() && (code[from] == ' ' || code[from] == ',')) ++from;
  if (code.compare(from, 5, "path=") == 0) from += 5;
  if (from >= code.size() || (code[from] != '\'' && code[from] != '"')) return std::nullopt;
  const auto end = code.find(code[from], from + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(code.substr(from + 1, end - from - 1));
}

// Python code that unpacks: "tarfile.open(…).extractall('/')",
// "zipfile.ZipFile(…).extractall(path='~')", "shutil.unpack_archive(a, '/')".
Extraction readPythonCode(const Words& args) {
  Extraction e;
  for (const auto& code : SecurityValidator::inlineCodeArguments(args)) {
    for (std::string_view call : {"extractall(", "unpack_archive("}) {
      for (auto at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
        e.extracts = true;
        auto from = at + call.size();
        if (call == "unpack_archive(") {
          // Its folder is the second argument.
          const auto comma = code.find(',', from);
          const auto close = code.find(')', from);
          if (comma == std::string::npos || (close != std::string::npos && close < comma)) continue;
          from = comma + 1;
        }
        if (auto folder = literalAt(code, from)) e.folder = *folder;
      }
    }
  }
  return e;
}

// "python3 -m tarfile -e ARCHIVE [DIR]", "python3 -m zipfile -e ARCHIVE DIR".
Extraction readPythonModule(const Words& args) {
  Extraction e = readPythonCode(args);
  if (e.extracts) return e;
  const auto m = std::find(args.begin(), args.end(), "-m");
  if (m == args.end() || m + 1 == args.end() || (*(m + 1) != "tarfile" && *(m + 1) != "zipfile")) return e;
  Words rest(m + 2, args.end());
  const auto extract = std::find_if(rest.begin(), rest.end(),
                                    [](const std::string& a) { return a == "-e" || a == "--extract"; });
  if (extract == rest.end()) return e;
  e.extracts = true;
  if (extract + 2 < rest.end()) e.folder = *(extract + 2);
  return e;
}

}  // namespace

RiskAssessment extractionInto(const std::string& cmd, const Words& args, bool privileged,
                              const std::optional<std::string>& workingFolder) {
  Extraction e;
  std::string tool = cmd;
  if (cmd == "tar" || cmd == "bsdtar" || cmd == "gtar") {
    e = readTar(args);
  } else if (cmd == "unzip") {
    e = readUnzip(args);
  } else if (cmd == "cpio") {
    e = readCpio(args);
  } else if (cmd == "7z" || cmd == "7za" || cmd == "7zz" || cmd == "7zr") {
    e = read7z(args);
  } else if (text::startsWith(cmd, "python")) {
    e = readPythonModule(args);
  } else if (cmd == "cmake" && args.size() >= 3 && args[0] == "-E" && args[1] == "tar") {
    e = readTar(Words(args.begin() + 2, args.end()));
    e.folder.reset();
    tool = "cmake -E tar";
  } else {
    return RiskAssessment::safe;
  }
  if (!e.extracts) return RiskAssessment::safe;
  const auto note = privilegeNote(privileged);
  std::optional<std::string> folder = e.folder;
  if (workingFolder && (!folder || !(text::startsWith(*folder, "/") || text::startsWith(*folder, "~") ||
                                     text::startsWith(*folder, "$")))) {
    folder = folder ? *workingFolder + "/" + *folder : *workingFolder;
  }
  RiskAssessment result = RiskAssessment::safe;
  if (folder) {
    // Every member lands below the folder: the folder's own tier, or that
    // of its start-up files when it is a home folder.
    if (auto target = ProtectedTargets::anyWrite(*folder, note)) {
      result = lastingWith(target->tier,
                           "Unpacks an archive over " + *folder + " (" + tool + ") — the files there can be replaced.",
                           note);
    }
  }
  if (e.keepsAbsolute && cmd == "cpio" && !privileged) {
    // Everyday archives hold relative names; one that does not can write
    // anywhere the user may.
    result = SecurityValidator::worse(
        result,
        lastingWith(Tier::caution, "Unpacks members at the absolute paths the archive names, if it has any (cpio) — "
                                   "files outside this folder could be replaced."));
  } else if (e.keepsAbsolute) {
    result = SecurityValidator::worse(
        result, lastingWith(privileged ? Tier::irreversible : Tier::destructive,
                            "Unpacks members at the absolute and parent paths the archive names (" + tool +
                                ") — files anywhere can be replaced.",
                            note));
  }
  return result;
}

RiskAssessment archiveExtraction(const std::string& cmd, const Words& args, bool privileged) {
  return extractionInto(cmd, args, privileged, std::nullopt);
}

}  // namespace korvex::class_rules
