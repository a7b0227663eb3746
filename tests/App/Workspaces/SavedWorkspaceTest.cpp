/*
 * Pins down the JSON form of saved workspaces, both what is written and what is accepted on
 * reading. Pane trees go through the envelope decoder, mostly as raw text wrapped in a minimal
 * one-tab document, and named workspaces go through the store file decoder. Unknown keys are
 * tolerated, while a missing or mistyped field rejects the whole file with
 * SavedWorkspaceDecodingError. The nesting guard is tested apart from the decoders, on plain byte
 * strings.
 */
#include "App/Workspaces/SavedWorkspace.hpp"

#include <gtest/gtest.h>

#include "App/Workspaces/JSONNestingGuard.hpp"
#include "Platform/Json.hpp"

namespace korvex {
namespace {

using namespace std::chrono;
using saved_workspace_json::decodeEnvelope;
using saved_workspace_json::decodeStoreFile;

// Without an argument this is a pane that has no saved directory, which is different from one with
// an empty path.
SavedPaneNode leaf(std::optional<std::string> d = std::nullopt) { return SavedPaneNode::leaf(std::move(d)); }

// An envelope around one tab whose root is `root` (raw JSON).
std::string envelopeWithRoot(const std::string& root, const std::string& tabExtra = R"(,"focusedLeafIndex":0)") {
  // `tabExtra` is pasted straight after the root inside the tab object, so it has to start with
  // its own comma.
  return R"({"schemaVersion":1,"workspace":{"tabs":[{"root":)" + root + tabExtra + R"(}],"activeTabIndex":0}})";
}

// The root is copied out before the temporary envelope goes away. Decoding errors pass through to
// the caller, which the table of cases below relies on.
SavedPaneNode rootOf(const std::string& root) {
  return decodeEnvelope(envelopeWithRoot(root)).workspace.tabs.at(0).root;
}

TEST(SavedWorkspaceTest, LeafDirectoriesInLeafOrder) {
  // Leaves are listed depth first, `first` before `second`. The pane without a directory keeps its
  // place as an empty entry, so positions in the list still match leaf indexes.
  const SavedPaneNode t = SavedPaneNode::split(SplitAxis::vertical, 0.5, leaf("A"),
                                               SavedPaneNode::split(SplitAxis::horizontal, 0.5, leaf(), leaf("C")));
  EXPECT_EQ(t.leafDirectories(), (std::vector<std::optional<std::string>>{"A", std::nullopt, "C"}));
  EXPECT_EQ(t.leafCount(), 3u);
}

TEST(SavedWorkspaceTest, WritesCompactSingleKeyObjects) {
  // One tab with a split root and its second leaf (index 1) focused, in a workspace whose active
  // tab is 0.
  SavedWorkspaceEnvelope env{1, {{{SavedPaneNode::split(SplitAxis::vertical, 0.5, leaf("/tmp/[x]"), leaf()), 1}}, 0}};
  const std::string text = saved_workspace_json::encode(env);
  // Compares the exact text, so key order and the lack of spaces count too. A leaf without a
  // directory is written as an empty object, not with a null.
  EXPECT_EQ(
      text,
      R"({"schemaVersion":1,"workspace":{"tabs":[{"root":{"split":{"axis":{"vertical":{}},"ratio":0.5,)"
      R"("first":{"leaf":{"directory":"/tmp/[x]"}},"second":{"leaf":{}}}},"focusedLeafIndex":1}],"activeTabIndex":0}})");
  EXPECT_EQ(decodeEnvelope(text), env);
}

TEST(SavedWorkspaceTest, SingleKeyObjectsAndUnknownKeys) {
  const std::string oneKey = "Invalid number of keys found, expected one.";
  // Only the known case names count towards the single key: "leaf" beside "note" is one and
  // passes, "leaf" beside "split" is two and fails, and "other" alone is none and fails. Ratios
  // such as 0.97 and -4 come back as written, so decoding does not limit them. A case without a
  // message checks only the type of the exception.
  const struct {
    const char* root;
    std::optional<SavedPaneNode> expected;  // none: the whole file fails
    const char* message = nullptr;
  } cases[] = {
      {R"({"leaf":{}})", leaf()},
      {R"({"leaf":{"directory":null}})", leaf()},
      {R"({"leaf":{"directory":"/a","x":1},"note":true})", leaf("/a")},
      {R"({"leaf":{},"split":{}})", std::nullopt, oneKey.c_str()},
      {R"({"other":{}})", std::nullopt, oneKey.c_str()},
      {R"({})", std::nullopt, oneKey.c_str()},
      {R"({"leaf":"/a"})", std::nullopt},
      {R"({"leaf":{"directory":7}})", std::nullopt},
      {R"([{"leaf":{}}])", std::nullopt},
      {R"({"split":{"axis":{"vertical":{},"extra":1},"ratio":0.97,"first":{"leaf":{}},"second":{"leaf":{}}}})",
       SavedPaneNode::split(SplitAxis::vertical, 0.97, leaf(), leaf())},
      {R"({"split":{"axis":{"horizontal":{}},"ratio":-4,"first":{"leaf":{}},"second":{"leaf":{}}}})",
       SavedPaneNode::split(SplitAxis::horizontal, -4, leaf(), leaf())},
      {R"({"split":{"axis":{"vertical":{},"horizontal":{}},"ratio":0.5,"first":{"leaf":{}},"second":{"leaf":{}}}})",
       std::nullopt, oneKey.c_str()},
      {R"({"split":{"axis":{},"ratio":0.5,"first":{"leaf":{}},"second":{"leaf":{}}}})", std::nullopt, oneKey.c_str()},
      {R"({"split":{"axis":{"vertical":true},"ratio":0.5,"first":{"leaf":{}},"second":{"leaf":{}}}})", std::nullopt},
      {R"({"split":{"axis":{"vertical":{}},"first":{"leaf":{}},"second":{"leaf":{}}}})", std::nullopt},
      {R"({"split":{"axis":{"vertical":{}},"ratio":"0.5","first":{"leaf":{}},"second":{"leaf":{}}}})", std::nullopt},
      {R"({"split":{"axis":{"vertical":{}},"ratio":0.5,"first":{"leaf":{}}}})", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.expected) {
      EXPECT_EQ(rootOf(c.root), *c.expected) << c.root;
      continue;
    }
    try {
      rootOf(c.root);
      // Reached only if the decoder returned instead of throwing.
      ADD_FAILURE() << "read: " << c.root;
    } catch (const SavedWorkspaceDecodingError& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.root;
      }
    }
  }
}

TEST(SavedWorkspaceTest, RequiredFieldsFailTheWholeFile) {
  // Each text breaks one rule: a field is missing, the version is not a whole number, the top
  // level is not an object, or the text is cut short or empty.
  const char* bad[] = {
      R"({"workspace":{"tabs":[],"activeTabIndex":0}})",
      R"({"schemaVersion":1})",
      R"({"schemaVersion":1.5,"workspace":{"tabs":[],"activeTabIndex":0}})",
      R"({"schemaVersion":1,"workspace":{"tabs":[]}})",
      R"({"schemaVersion":1,"workspace":{"activeTabIndex":0}})",
      R"({"schemaVersion":1,"workspace":{"tabs":[{"root":{"leaf":{}}}],"activeTabIndex":0}})",  // no focusedLeafIndex
      R"({"schemaVersion":1,"workspace":{"tabs":[{"focusedLeafIndex":0}],"activeTabIndex":0}})",
      R"([1])",
      R"({"schemaVersion":1,"workspace":{"tabs":[],"activeTabIndex":0})",  // cut short
      "",
  };
  for (const char* text : bad) EXPECT_THROW(decodeEnvelope(text), SavedWorkspaceDecodingError) << text;
  // Unknown keys at every level are ignored.
  auto env = decodeEnvelope(R"({"schemaVersion":0,"x":[],"workspace":{"tabs":[],"activeTabIndex":-2,"y":{}}})");
  // Version 0 and tab index -2 are read as they stand; a caller that needs them in range has to
  // check that after decoding.
  EXPECT_EQ(env.schemaVersion, 0);
  EXPECT_EQ(env.workspace.activeTabIndex, -2);
}

TEST(SavedWorkspaceTest, NamedWorkspaceFields) {
  const Uuid id = Uuid::random();
  const auto at = sys_days{2025y / 1 / 31} + 9h + 15min;
  // The saved time gets a quarter of a second on top of 09:15:00, so that the loss of the fraction
  // in the written text can be seen.
  WorkspaceStoreFile file{1, {{id, "Dev ⌘", at + 250ms, {{{leaf("/srv"), 0}}, 0}}}};
  const std::string text = saved_workspace_json::encode(file);
  const auto doc = json::parse(text);
  EXPECT_EQ(doc["entries"][0]["id"], id.toString());
  EXPECT_EQ(doc["entries"][0]["savedAt"], "2025-01-31T09:15:00Z");
  // The fraction of a second is not written, so only the date differs.
  auto back = decodeStoreFile(text);
  EXPECT_EQ(back.entries[0].savedAt, at);
  // Putting the original time back lets a single comparison cover all the other fields.
  back.entries[0].savedAt = file.entries[0].savedAt;
  EXPECT_EQ(back, file);

  std::string lower = text;
  const std::string upper = id.toString();
  std::string low = upper;
  // std::tolower is undefined for negative values other than EOF, and plain char may be signed,
  // hence the cast.
  for (auto& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  lower.replace(lower.find(upper), upper.size(), low);
  EXPECT_EQ(decodeStoreFile(lower).entries[0].id, id);  // read in either case

  const auto withEntry = [&](const std::string& entry) { return R"({"schemaVersion":1,"entries":[)" + entry + "]}"; };
  const std::string ws = R"("workspace":{"tabs":[],"activeTabIndex":0})";
  // Each entry has one fault: an id that is no UUID, a date in another format, a number as the
  // name, or no workspace.
  for (const std::string& entry : {
           R"({"id":"not-a-uuid","name":"a","savedAt":"2025-01-31T09:15:00Z",)" + ws + "}",
           R"({"id":")" + upper + R"(","name":"a","savedAt":"31/01/2025",)" + ws + "}",
           R"({"id":")" + upper + R"(","name":3,"savedAt":"2025-01-31T09:15:00Z",)" + ws + "}",
           R"({"id":")" + upper + R"(","name":"a","savedAt":"2025-01-31T09:15:00Z"})",
       })
    EXPECT_THROW(decodeStoreFile(withEntry(entry)), SavedWorkspaceDecodingError) << entry;
}

// The guard tracks the deepest level of open brackets and fails once it exceeds the limit, so 512
// levels pass a limit of 512 and 513 do not. It works without parsing: unclosed or unmatched
// brackets are no error in themselves.
TEST(JSONNestingGuardTest, Limits) {
  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(JSONNestingGuard::withinLimit(nested(512), 512));
  EXPECT_FALSE(JSONNestingGuard::withinLimit(nested(513), 512));
  const struct {
    std::string bytes;
    std::size_t limit;
    bool within;
  } cases[] = {
      {R"({"d":"[[[[[[["})", 1, true},  // brackets in a string
      {R"({"d":"a\"[[[["})", 1, true},  // an escaped quote does not end it
      {R"({"d":"a\\"[[})", 1, false},   // an escaped backslash lets the quote end it
      {"]]]]}}}}", 0, true},            // closing brackets alone
      {"]]][[", 2, true},               // never below 0
      {"{}", 0, false},
      {R"("[")", 0, true},
      {"[[[", 3, true},  // cut short but shallow
      {"", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONNestingGuard::withinLimit(c.bytes, c.limit), c.within) << c.bytes;
}

}  // namespace
}  // namespace korvex
