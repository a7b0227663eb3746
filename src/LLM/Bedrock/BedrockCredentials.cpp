/*
 * Finds one set of AWS keys for a Bedrock connection by trying sources in a fixed order and
 * stopping at the first that settles the matter. In static mode resolve() looks at the stored
 * blob, then the environment. In profile mode it reads the credentials file first, and the outcome
 * of that read decides whether the environment, the config file or the AWS command-line tool comes
 * next. An absent source lets the search go on, while a blob or file that was read but can't be
 * parsed ends it with an error. Files, environment and tool are reached through the seams.
 */
#include "LLM/Bedrock/BedrockCredentials.hpp"

#include <chrono>
#include <fstream>
#include <sstream>

#include "LLM/CLI/CLIEnvironment.hpp"
#include "LLM/CLI/CLIToolResolver.hpp"
#include "LLM/CLI/LoginShellPath.hpp"
#include "Platform/CapturedRun.hpp"
#include "Platform/Json.hpp"
#include "Platform/Paths.hpp"
#include "Platform/Text.hpp"
#include "Security/SecretRedactor.hpp"

namespace korvex {

namespace {

using Kind = BedrockCredentialError::Kind;

// 1 MiB, or 1,048,576 bytes. readFile asks for one byte more than this, so it can tell a file
// exactly at the limit from one beyond it.
constexpr std::size_t maxCredentialFileBytes = 1 << 20;

// The result is a view into the caller's text and must not outlive it. Only spaces and tabs go; a
// carriage return stays, which is why iniSection removes it first.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

BedrockCredentialError fail(Kind kind, std::string payload = "") { return {kind, std::move(payload)}; }

// Needs both key variables; one alone gives nothing, so half a pair is never combined with keys
// from another source. A variable set to an empty string counts as unset, and an empty
// AWS_SESSION_TOKEN becomes no token rather than an empty one.
std::optional<BedrockStaticBlob> envBlob(const std::map<std::string, std::string>& env) {
  const auto value = [&](const char* name) -> std::string {
    const auto it = env.find(name);
    return it == env.end() ? "" : it->second;
  };
  const std::string id = value("AWS_ACCESS_KEY_ID");
  const std::string secret = value("AWS_SECRET_ACCESS_KEY");
  if (id.empty() || secret.empty()) return std::nullopt;
  const std::string token = value("AWS_SESSION_TOKEN");
  return BedrockStaticBlob{id, secret, token.empty() ? std::nullopt : std::optional<std::string>(token)};
}

// The region comes from the saved connection whichever source gave the keys; a region set in the
// AWS files or the environment plays no part.
ResolvedCredentials withRegion(const BedrockStaticBlob& blob, const std::string& region) {
  return {blob.accessKeyID, blob.secretAccessKey, blob.sessionToken, region};
}

bool nonEmpty(const std::map<std::string, std::string>& section, const char* key) {
  const auto it = section.find(key);
  return it != section.end() && !it->second.empty();
}

// The last step for a profile. No hook, or no output from it, is cliUnavailable; a nonzero exit is
// cliFailed with the tool's own words; an exit of zero with unusable output is malformedBlob.
CredentialResult<ResolvedCredentials> resolveViaCLI(const std::string& profile, const std::string& region,
                                                    const BedrockCredentialSeams& seams) {
  if (!seams.exportCredentials) return fail(Kind::cliUnavailable);
  const auto output = seams.exportCredentials(profile);
  if (!output) return fail(Kind::cliUnavailable);
  if (output->exit != 0) return fail(Kind::cliFailed, BedrockCLICredentials::firstErrorLine(output->err));
  auto decoded = BedrockCLICredentials::decodeExportedCredentials(output->out);
  if (auto* blob = std::get_if<BedrockStaticBlob>(&decoded)) return withRegion(*blob, region);
  return fail(Kind::malformedBlob);
}

// Keys from the config file's section for the profile ("default", or
// "profile NAME"); the AWS tools accept static keys there too.
std::optional<CredentialResult<BedrockStaticBlob>> configKeys(const std::string& profile,
                                                              const BedrockCredentialSeams& seams) {
  const auto text = seams.readFile ? seams.readFile(BedrockCredentials::configFilePath(seams)) : std::nullopt;
  if (!text) return std::nullopt;
  const std::string section = profile == "default" ? "default" : "profile " + profile;
  auto parsed = BedrockCredentials::parseProfile(*text, section);
  // A missing section, missing keys and an SSO or role profile all come back as nothing, so the
  // caller moves on to the tool. Only a malformed file is kept as an error, so a value that holds
  // no keys can mean nothing else.
  if (auto* e = std::get_if<BedrockCredentialError>(&parsed); e && e->kind != Kind::malformedFile) return std::nullopt;
  return parsed;
}

}  // namespace

std::string BedrockCredentialError::reason() const {
  switch (kind) {
    case Kind::missingProfile: return "AWS profile '" + payload + "' not found";
    case Kind::cliFailed: return payload.empty() ? "AWS CLI couldn't resolve credentials" : payload;
    case Kind::unsupportedProfileKind: return "SSO/role profile resolution failed";
    case Kind::missingKeys: return "no AWS credentials found";
    case Kind::malformedBlob: return "stored credentials are malformed";
    case Kind::cliUnavailable: return "install the AWS CLI (v2.9+) to use SSO/role profiles";
    case Kind::malformedFile: return "the AWS file " + payload + " can't be read";
  }
  // Reached only if kind holds a value outside the enum, since each enumerator returns above.
  return "no AWS credentials found";
}

BedrockCredentialSeams BedrockCredentialSeams::live() {
  BedrockCredentialSeams seams;
  seams.readFile = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(maxCredentialFileBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer puts the stream in a failed state, so the byte count, not
    // that state, tells how much arrived.
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Text that is too long or not UTF-8 gives the same answer as a file that can't be opened, so
    // resolve() treats it as absent.
    if (text.size() > maxCredentialFileBytes || !text::isValidUtf8(text)) return std::nullopt;
    return text;
  };
  seams.environment = CLIEnvironment::current();
  seams.exportCredentials = [](const std::string& profile) {
    return BedrockCLICredentials::exportCredentials(profile);
  };
  seams.home = paths::homeDirectory().string();
  return seams;
}

namespace BedrockCredentials {

// An empty variable counts as unset, here and in configFilePath, and leads to the usual path under
// seams.home.
std::string credentialsFilePath(const BedrockCredentialSeams& seams) {
  if (auto it = seams.environment.find("AWS_SHARED_CREDENTIALS_FILE");
      it != seams.environment.end() && !it->second.empty())
    return it->second;
  return seams.home + "/.aws/credentials";
}

std::string configFilePath(const BedrockCredentialSeams& seams) {
  if (auto it = seams.environment.find("AWS_CONFIG_FILE"); it != seams.environment.end() && !it->second.empty())
    return it->second;
  return seams.home + "/.aws/config";
}

// One pass over the text that collects only the wanted section. An unclosed header fails the whole
// file wherever it stands, but a line without '=' fails it only inside the wanted section. A key
// repeated within the section keeps its last value.
CredentialResult<std::optional<std::map<std::string, std::string>>> iniSection(const std::string& text,
                                                                               const std::string& section) {
  std::string_view rest = text;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // a byte-order mark
  std::optional<std::map<std::string, std::string>> found;
  bool inWanted = false;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    // On a last line without a newline lf is npos, so this takes all that remains and the next
    // step empties rest, which ends the loop.
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CRLF files
    line = trimBlanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // A lone "[" fails here too. Past this check the line has at least two characters, so size()
      // - 2 below can't wrap around.
      if (line.back() != ']') return BedrockCredentialError{Kind::malformedFile, ""};
      const std::string_view name = trimBlanks(line.substr(1, line.size() - 2));
      inWanted = name == section;
      if (inWanted) found.emplace();  // the last section of a name wins
      continue;
    }
    if (!inWanted) continue;
    // Splits at the first '=', so a value may hold more of them: "aws_session_token = ab==" gives
    // the value "ab==".
    const std::size_t eq = line.find('=');
    // A line in the profile that is no setting: refuse the file rather than
    // hand out keys read around it.
    if (eq == std::string_view::npos) return BedrockCredentialError{Kind::malformedFile, ""};
    (*found)[std::string(trimBlanks(line.substr(0, eq)))] = std::string(trimBlanks(line.substr(eq + 1)));
  }
  return found;
}

// Sorts a section into usable keys or the kind of error that steers resolve(). Static keys win: a
// section with a full key pair and a role_arn gives the keys. A malformedFile error passes through
// without a payload, as the path isn't known here.
CredentialResult<BedrockStaticBlob> parseProfile(const std::string& iniText, const std::string& profile) {
  auto parsed = iniSection(iniText, profile);
  if (auto* e = std::get_if<BedrockCredentialError>(&parsed)) return *e;
  const auto& section = std::get<0>(parsed);
  if (!section) return fail(Kind::missingProfile, profile);
  if (nonEmpty(*section, "aws_access_key_id")) {
    // An access key without its secret ends here, even if the section also has SSO or role
    // settings.
    if (!nonEmpty(*section, "aws_secret_access_key")) return fail(Kind::missingKeys);
    BedrockStaticBlob blob{section->at("aws_access_key_id"), section->at("aws_secret_access_key"), std::nullopt};
    if (nonEmpty(*section, "aws_session_token")) blob.sessionToken = section->at("aws_session_token");
    return blob;
  }
  // One such setting is enough, for example sso_start_url. The kind matters: resolve() takes this
  // profile on to the config file and the tool, while missingKeys leads only to the environment.
  for (const auto& [key, value] : *section)
    if (key.rfind("sso_", 0) == 0 || key == "role_arn" || key == "credential_process")
      return fail(Kind::unsupportedProfileKind);
  return fail(Kind::missingKeys);
}

// Reads what encodeStaticBlob writes, so the field names must stay the same in both. A missing
// sessionToken means no token, but one that is not a string, null included, rejects the blob.
CredentialResult<BedrockStaticBlob> decodeStaticBlob(const std::string& text) {
  const auto root = json::tryParse(text, json::Limits{std::size_t{64} * 1024, 8});
  if (!root || !root->is_object()) return fail(Kind::malformedBlob);
  const auto id = root->find("accessKeyID");
  const auto secret = root->find("secretAccessKey");
  if (id == root->end() || !id->is_string() || secret == root->end() || !secret->is_string())
    return fail(Kind::malformedBlob);
  BedrockStaticBlob blob{id->get<std::string>(), secret->get<std::string>(), std::nullopt};
  if (const auto token = root->find("sessionToken"); token != root->end()) {
    if (!token->is_string()) return fail(Kind::malformedBlob);
    blob.sessionToken = token->get<std::string>();
  }
  return blob;
}

std::string encodeStaticBlob(const BedrockStaticBlob& blob) {
  json::OrderedJson out;
  out["accessKeyID"] = blob.accessKeyID;
  out["secretAccessKey"] = blob.secretAccessKey;
  // Without a token the field is left out; a null in its place would be refused by
  // decodeStaticBlob.
  if (blob.sessionToken) out["sessionToken"] = *blob.sessionToken;
  return json::dump(out);
}

CredentialResult<ResolvedCredentials> resolve(const BedrockServerConfig& config,
                                              const std::function<std::optional<std::string>()>& keychainBlob,
                                              const BedrockCredentialSeams& seams) {
  if (config.credentialMode == BedrockCredentialMode::staticKeys) {
    // A stored blob is final: if it can't be decoded the error is returned, and keys in the
    // environment don't quietly take its place.
    if (auto stored = keychainBlob ? keychainBlob() : std::nullopt) {
      auto decoded = decodeStaticBlob(*stored);
      if (auto* blob = std::get_if<BedrockStaticBlob>(&decoded)) return withRegion(*blob, config.region);
      return fail(Kind::malformedBlob);
    }
    if (auto blob = envBlob(seams.environment)) return withRegion(*blob, config.region);
    return fail(Kind::missingKeys);
  }

  const std::string profile = config.profileName && !config.profileName->empty() ? *config.profileName : "default";
  const std::string path = credentialsFilePath(seams);
  const auto file = seams.readFile ? seams.readFile(path) : std::nullopt;
  // Without a credentials file the environment goes ahead of the config file, so a full AWS_* pair
  // wins even when the connection names a profile.
  if (!file) {
    if (auto blob = envBlob(seams.environment)) return withRegion(*blob, config.region);
    if (auto keys = configKeys(profile, seams)) {
      if (auto* blob = std::get_if<BedrockStaticBlob>(&*keys)) return withRegion(*blob, config.region);
      // A value without keys from configKeys can only be a malformed config file. The path is
      // added here because the parser doesn't know it.
      return fail(Kind::malformedFile, configFilePath(seams));
    }
    return resolveViaCLI(profile, config.region, seams);
  }
  auto parsed = parseProfile(*file, profile);
  if (auto* blob = std::get_if<BedrockStaticBlob>(&parsed)) return withRegion(*blob, config.region);
  const auto& error = std::get<BedrockCredentialError>(parsed);
  // Say profile "dev" is not in the credentials file and "[profile dev]" in the config file holds
  // only sso_ settings: the error is missingProfile, configKeys gives nothing, and the tool is
  // asked. The environment isn't tried on that path.
  switch (error.kind) {
    case Kind::missingProfile:
    case Kind::unsupportedProfileKind:
      if (auto keys = configKeys(profile, seams)) {
        if (auto* blob = std::get_if<BedrockStaticBlob>(&*keys)) return withRegion(*blob, config.region);
        return fail(Kind::malformedFile, configFilePath(seams));
      }
      return resolveViaCLI(profile, config.region, seams);
    // The section exists but lacks a full key pair, so only the environment can still help;
    // neither the config file nor the tool is asked.
    case Kind::missingKeys:
      if (auto blob = envBlob(seams.environment)) return withRegion(*blob, config.region);
      return fail(Kind::missingKeys);
    case Kind::malformedFile: return fail(Kind::malformedFile, path);
    // parseProfile returns none of the remaining kinds; this completes the switch.
    default: return fail(Kind::malformedBlob);
  }
}

}  // namespace BedrockCredentials

namespace BedrockCLICredentials {

namespace {

bool isRunnable(const std::string& path) { return CommandLookupPath::isRunnableFile(path); }

// The fixed places are checked in this order, and the login shell is asked only when none of them
// holds a runnable file.
std::optional<std::string> resolveAWSBinary(const std::string& home) {
  for (const std::string& path :
       {home + "/.local/bin/aws", std::string("/usr/local/bin/aws"), std::string("/usr/bin/aws")})
    if (isRunnable(path)) return path;
  if (auto found = CLIToolResolver::resolveViaLoginShell("aws")) return found->string();
  return std::nullopt;
}

}  // namespace

std::optional<ExportOutput> exportCredentials(const std::string& profile) {
  const std::string home = paths::homeDirectory().string();
  const auto binary = resolveAWSBinary(home);
  if (!binary) return std::nullopt;
  CapturedRun::Options options;
  options.executable = *binary;
  // The "process" format is the JSON object that decodeExportedCredentials reads, so the two must
  // change together.
  options.arguments = {"configure", "export-credentials",
                       "--profile", CLIEnvironment::stripControlChars(profile),
                       "--format",  "process"};
  options.environment = CLIEnvironment::toLines(CLIEnvironment::clean(CLIEnvironment::current(), false, home));
  options.workingDirectory = home;
  options.timeLimit = std::chrono::seconds(60);  // a tool stuck on a prompt counts as unavailable
  // The same 256 KiB as the parse limit in decodeExportedCredentials; raising one alone gains
  // nothing.
  options.maxCapturedBytes = std::size_t{256} * 1024;
  const auto result = CapturedRun::run(options);
  if (!result || result->timedOut) return std::nullopt;
  ExportOutput out;
  // Output that isn't UTF-8 becomes an empty string instead of no result, so the exit status still
  // reaches resolveViaCLI. A failed run with unreadable err is still cliFailed, just without the
  // tool's words.
  out.out = text::isValidUtf8(result->out) ? result->out : "";
  out.err = text::isValidUtf8(result->err) ? result->err : "";
  out.exit = result->exitStatus;
  return out;
}

CredentialResult<BedrockStaticBlob> decodeExportedCredentials(const std::string& out) {
  const auto root = json::tryParse(out, json::Limits{std::size_t{256} * 1024, 8});
  if (!root || !root->is_object()) return fail(Kind::malformedBlob);
  // Missing, not a string and empty all count as absent. Either key absent fails the decode, while
  // an absent SessionToken just means no token.
  const auto nonEmptyString = [&](const char* key) -> std::optional<std::string> {
    const auto it = root->find(key);
    if (it == root->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  auto id = nonEmptyString("AccessKeyId");
  auto secret = nonEmptyString("SecretAccessKey");
  if (!id || !secret) return fail(Kind::malformedBlob);
  return BedrockStaticBlob{std::move(*id), std::move(*secret), nonEmptyString("SessionToken")};
}

// Skips blank lines and gives an empty string when nothing else is there, for which reason() has a
// general message.
std::string firstErrorLine(const std::string& err) {
  std::string_view rest = err;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = trimBlanks(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    // Repair comes first, so the redactor works on valid UTF-8.
    if (!line.empty()) return SecretRedactor::redact(text::repairUtf8(line));
  }
  return "";
}

}  // namespace BedrockCLICredentials

}  // namespace korvex
