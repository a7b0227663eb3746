#pragma once
// The risk assessor of command lines. It takes a line apart the way bash, zsh
// and fish will read it (each reading where they differ, keeping the worst),
// looks through wrappers, shell payloads, eval, command
// substitutions, inline interpreter code, find's actions and remote commands,
// and judges every simple command it finds. Pure over the text (and the
// user's home folder); never fails; what it cannot understand gets the
// cautious answer.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexSafety/Assessment/RiskAssessment.hpp"
#include "KorvexSafety/Lexicon/StringSet.hpp"
#include "KorvexSafety/Parser/Tokenizer.hpp"

namespace korvex {

class Regex;

class SecurityValidator {
 public:
  SecurityValidator();

  RiskAssessment assess(std::string_view command) const { return assess(command, 0); }
  RiskAssessment assess(std::string_view command, int depth) const;

  // The line itself and every command text it really runs, in the order found.
  std::vector<std::string> expandedCommandStrings(std::string_view command) const;
  // The hosts the line reaches with ssh or mosh, through wrappers and payloads.
  std::vector<std::string> sshTargetHosts(std::string_view command) const;

  // Folds two partial results, always with the result so far as `a`: the worse
  // tier wins unchanged; equal tiers above safe merge their findings (b's new
  // ones appended), reversible only if both are, a's alternative first.
  static RiskAssessment worse(const RiskAssessment& a, const RiskAssessment& b);

  const StringSet downloaders;
  const StringSet transferVerbs;
  const StringSet interpreters;
  const StringSet nonShellInterpreters;
  const StringSet sshFamily;
  const int maxUnwrapDepth = 6;
  const StringSet archivers;
  const StringSet payloadGenerators;

  // --- Building blocks, public so that each rule can be checked alone. -------

  struct EffectiveCommand {
    std::string cmd;  // empty when only wrappers and assignments were present
    std::vector<std::string> args;
    bool privileged = false;
    // The command word ended in ")": in a case branch that word is the
    // pattern and the next word the command.
    bool mayBeCasePattern = false;
    bool operator==(const EffectiveCommand&) const = default;
  };

  struct ParsedArgs {
    std::set<std::string> shortFlags;  // one character each (a whole scalar)
    std::set<std::string> longFlags;   // lower-cased names
    std::vector<std::string> positionals;
    explicit ParsedArgs(const std::vector<std::string>& args);
    bool operator==(const ParsedArgs&) const = default;
  };

  enum class TargetKind { root, home, protectedLocation, ordinary };

  static const std::vector<std::string>& protectedRoots();
  static const std::vector<std::string>& criticalWriteRoots();
  static const Regex* execSinkRegex();

  static std::vector<std::string> words(const Tokenizer::Tokens& tokens);
  static std::string stripLeadingGroupTokens(std::string_view word);
  static std::string basename(std::string_view word);
  static EffectiveCommand effectiveCommand(const std::vector<std::string>& raw);
  static std::string cleanTarget(std::string_view word);
  static std::optional<std::string> dashCArgument(const std::vector<std::string>& args);
  // dashCArgument, and fish's "--command CODE" and "--command=CODE".
  static std::optional<std::string> shellPayload(const std::vector<std::string>& args);
  static std::vector<std::string> inlineCodeArguments(const std::vector<std::string>& args);
  static std::vector<std::string> quotedLiterals(std::string_view code);
  static bool mentionsDownloadInSubstitution(const std::vector<std::string>& words);

  static std::string stripComments(std::string_view text);
  static std::string removeQuotedSpans(std::string_view text);
  static bool isForkBomb(std::string_view text);
  static std::vector<std::string> globQualifierCode(std::string_view text);
  // The texts of the command and process substitutions the shell will run.
  static std::vector<std::string> substitutions(std::string_view text);
  // A here-document: where its "<<" stands and its body (the lines up to the
  // delimiter line), byte offsets into the line.
  struct HereDocument {
    std::size_t op = 0;
    std::size_t bodyBegin = 0;
    std::size_t bodyEnd = 0;
    bool quoted = false;
    bool operator==(const HereDocument&) const = default;
  };
  static std::vector<HereDocument> hereDocuments(std::string_view text);
  // The text with its command substitutions taken out, as when they print
  // nothing.
  static std::string withoutCommandSubstitutions(std::string_view text);
  // The functions a line defines, each with its body.
  static std::vector<std::pair<std::string, std::string>> functionBodies(std::string_view text);

  static std::string withPositionalParameters(std::string_view script, const std::vector<std::string>& words);
  static std::optional<std::string> heldCommand(std::string_view name, std::string_view value);
  static std::vector<std::string> hereStrings(const Tokenizer::Tokens& tokens);
  static std::vector<std::string> wordsOutsideRedirections(const Tokenizer::Tokens& tokens);
  static std::vector<EffectiveCommand> otherReadings(const std::vector<std::string>& stageWords,
                                                     const EffectiveCommand& effective);
  static std::string literalRun(const std::vector<std::string>& literals, std::size_t k);

  static TargetKind classifyTarget(std::string_view word);
  static bool hasGlob(std::string_view text);
  static bool isRawDevice(std::string_view path);
  static bool isCriticalWritePath(std::string_view word);
  static std::string expandHome(std::string_view path);
  static std::string canonicalizeAbsolute(std::string_view path);

  RiskAssessment assessVerb(const std::string& cmd, const std::vector<std::string>& args, const ParsedArgs& parsed,
                            bool privileged) const;
  static RiskAssessment assessDeletion(const ParsedArgs& parsed, bool privileged);
  static std::optional<std::vector<std::string>> archivedAndRemoved(const std::string& cmd,
                                                                    const std::vector<std::string>& args);
  static RiskAssessment assessDD(const std::vector<std::string>& args, const std::vector<std::string>& priv);
  static RiskAssessment assessWriter(const std::string& cmd, const ParsedArgs& parsed,
                                     const std::vector<std::string>& priv);
  static RiskAssessment assessGit(const std::vector<std::string>& args);
  static RiskAssessment assessRedirects(const Tokenizer::Tokens& tokens);

  static bool isDatabaseClient(std::string_view cmd);
  static std::vector<std::string> databaseStatements(const std::string& cmd, const std::vector<std::string>& args);
  RiskAssessment assessDatabaseText(std::string_view client, std::string_view text, bool privileged, int depth) const;
  // Containers, clusters, infrastructure, package managers, clouds, databases.
  RiskAssessment assessServiceTools(const std::string& cmd, const std::vector<std::string>& args, bool privileged,
                                    int depth) const;
  // A credential, a secret file or the environment sent to another host by
  // one pipeline of the line.
  static RiskAssessment assessSecretsSent(const Tokenizer::Tokens& pipeline);
  // A stage that reads a secret: a credential file among its words or its
  // input, or the environment.
  static bool readsSecret(const Tokenizer::Tokens& stage);
  // A word that names a secret: a credential file or folder, or a path in
  // an option's value ("@FILE", "KEY=FILE", "FILE:PATH").
  static bool namesSecret(std::string_view word);

  // The language of code that `cmd` runs from its arguments or its input
  // ("python", "node", "lua", "tcl", "r", …), or empty when it runs none.
  static std::string codeLanguage(std::string_view cmd);
  // Whether an editor reads its commands from its input (ed always, vim only
  // in ex mode); nullopt for other programs.
  static std::optional<bool> editorReadsInput(std::string_view cmd, const std::vector<std::string>& args);

  // Code in `language` that the line hands to a program: what it runs, writes
  // and deletes.
  RiskAssessment assessInterpreterCode(std::string_view language, std::string_view code, bool privileged, int depth,
                                       bool alwaysRuns = false) const;
  static RiskAssessment escalatingRemoteExec(RiskAssessment result);

 private:
  // The answer where a bound cut the assessment short.
  static RiskAssessment tooComplex();
  RiskAssessment assessText(std::string_view command, int depth) const;
  RiskAssessment assessReading(const std::string& text, int depth,
                               Tokenizer::Dialect dialect = Tokenizer::Dialect::posix) const;
  RiskAssessment judgeReading(const std::string& text, int depth, Tokenizer::Dialect dialect) const;
  RiskAssessment assessStage(const Tokenizer::Tokens& tokens, int depth) const;
  RiskAssessment assessEffective(const Tokenizer::Tokens& tokens, const std::vector<std::string>& stageWords,
                                 const EffectiveCommand& effective, int depth) const;
  // The line with the bodies of here-documents that no command runs (data
  // for cat, git commit -F -, …) blanked; bodies handed to an interpreter
  // are blanked too and judged as its code.
  std::string withDataDocumentsBlanked(const std::string& text, int depth, RiskAssessment& code) const;
  RiskAssessment assessToolCommands(const std::string& cmd, const std::vector<std::string>& args,
                                    const Tokenizer::Tokens& tokens, bool privileged, int depth) const;
  bool runsItsInput(const EffectiveCommand& e, std::string* remoteHost, int depth) const;
  std::optional<RiskAssessment> assessPipedInput(const Tokenizer::Tokens& tokens, const std::string& text,
                                                 int depth) const;
  RiskAssessment assessFind(const std::vector<std::string>& args, bool privileged, int depth) const;
  RiskAssessment assessFd(const std::vector<std::string>& args, bool privileged, int depth) const;
  // The command find or fd runs for what it finds below `starts`, its
  // placeholders standing for them.
  RiskAssessment assessRunForFound(Tokenizer::Tokens nested, const std::vector<std::string>& starts, bool privileged,
                                   int depth) const;
  RiskAssessment assessGitConfigCommands(const std::vector<std::string>& args, bool privileged, int depth) const;
  RiskAssessment assessGitSetting(std::string key, const std::string& value, bool privileged, int depth) const;
  // Rule families that live in files of their own.
  // What a one-liner's calls delete, write, run and send (EmbeddedCode.cpp).
  RiskAssessment assessEmbeddedCode(std::string_view language, std::string_view code, bool privileged, int depth) const;
  // A network stream fed into a shell anywhere on the line (RemoteShell.cpp).
  RiskAssessment assessRemoteShells(const Tokenizer::Tokens& tokens, int depth) const;
  // A destroying verb given as a subcommand (DestroyingSubcommands.cpp).
  RiskAssessment assessDestroyingSubcommand(const std::string& cmd, const std::vector<std::string>& args,
                                            bool privileged, int depth) const;
  // Editors, pagers, stream editors and build tools run with a script
  // (ScriptedTools.cpp).
  RiskAssessment assessScriptedTools(const std::string& cmd, const std::vector<std::string>& args,
                                     const Tokenizer::Tokens& tokens, bool privileged, int depth) const;
  // A script in an editor's or a makefile's own language: what its
  // commands run and write; nullopt for languages without such a reader.
  std::optional<RiskAssessment> assessScriptText(std::string_view language, std::string_view script, bool privileged,
                                                 int depth) const;
  static RiskAssessment escalateForRemote(RiskAssessment result, const std::string& host);

  void collectExpandedStrings(std::string_view text, int depth, std::vector<std::string>& into) const;
  void collectReading(std::string_view text, int depth, std::vector<std::string>& into,
                      Tokenizer::Dialect dialect = Tokenizer::Dialect::posix) const;
  std::vector<std::string> sshTargetHosts(std::string_view command, int depth) const;
  std::vector<std::string> hostsOfReading(std::string_view text, int depth,
                                          Tokenizer::Dialect dialect = Tokenizer::Dialect::posix) const;
};

}  // namespace korvex
