// Archives unpacked over protected targets: tar, bsdtar, unzip, cpio, 7z,
// Python's tarfile and zipfile modules and cmake's tar write every member
// into their destination folder (or, told to keep them, at the absolute and
// parent paths the members name), replacing what is there.

#include <algorithm>

#include "KorvexSafety/ClassRulesSupport.hpp"
#include "KorvexSafety/ProtectedTargets.hpp"
#include "KorvexSafety/SecurityValidator.hpp"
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

Extraction readCpio(const Words& args, bool privileged) {
  Extraction e;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const auto& a = args[k];
    if (a == "--extract" || (a.size() > 1 && a[0] == '-' && a[1] != '-' && a.find('i') != std::string::npos)) {
      e.extracts = true;
    }
    if ((a == "-D" || a == "--directory") && k + 1 < args.size()) e.folder = args[k + 1];
    if (text::startsWith(a, "--directory=")) e.folder = a.substr(12);
  }
  // GNU cpio keeps members' absolute names unless told not to; only root
  // can then write over the system's files.
  e.keepsAbsolute = privileged && std::find(args.begin(), args.end(), "--no-absolute-filenames") == args.end();
  return e;
}

Extraction read7z(const Words& args) {
  Extraction e;
  const auto command = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !text::startsWith(a, "-"); });
  e.extracts = command != args.end() && (*command == "x" || *command == "e");
  for (const auto& a : args) {
    if (text::startsWith(a, "-o") && a.size() > 2) e.folder = a.substr(2);
    if (a == "-spf" || a == "-spf2") e.keepsAbsolute = true;
  }
  return e;
}

// "python3 -m tarfile -e ARCHIVE [DIR]", "python3 -m zipfile -e ARCHIVE DIR".
Extraction readPythonModule(const Words& args) {
  Extraction e;
  const auto m = std::find(args.begin(), args.end(), "-m");
  if (m == args.end() || m + 1 == args.end() || (*(m + 1) != "tarfile" && *(m + 1) != "zipfile")) return e;
  Words rest(m + 2, args.end());
  const auto extract = std::find_if(rest.begin(), rest.end(), [](const std::string& a) { return a == "-e" || a == "--extract"; });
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
    e = readCpio(args, privileged);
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
      result = lastingWith(target->tier, "Unpacks an archive over " + *folder + " (" + tool +
                                             ") — the files there can be replaced.",
                           note);
    }
  }
  if (e.keepsAbsolute) {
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
