/*
 * Turns saved tabs, pane trees and named workspaces into JSON text and back. Encoding builds
 * ordered JSON values and dumps them at the end; decoding parses the whole text under the size and
 * nesting limits, then walks it level by level, from document to workspace to pane node. Format
 * errors leave as SavedWorkspaceDecodingError: local checks throw it through fail, and errors of
 * the JSON helpers are converted in decodingDocument and decodeWorkspace. Decoding a pane tree
 * recurses, so the nesting limit is what bounds its depth.
 */
#include "App/Workspaces/SavedWorkspace.hpp"

#include "Platform/Iso8601.hpp"

namespace korvex {

SavedPaneNode SavedPaneNode::leaf(std::optional<std::string> directory) {
  return SavedPaneNode(Leaf{std::move(directory)});
}

// The children are moved into shared, immutable nodes, so copying a tree copies pointers to its
// subtrees and not the subtrees themselves.
SavedPaneNode SavedPaneNode::split(SplitAxis axis, double ratio, SavedPaneNode first, SavedPaneNode second) {
  return SavedPaneNode(Split{axis, ratio, std::make_shared<const SavedPaneNode>(std::move(first)),
                             std::make_shared<const SavedPaneNode>(std::move(second))});
}

std::vector<std::optional<std::string>> SavedPaneNode::leafDirectories() const {
  std::vector<std::optional<std::string>> out;
  std::vector<const SavedPaneNode*> stack{this};
  while (!stack.empty()) {
    const SavedPaneNode* n = stack.back();
    stack.pop_back();
    if (const Leaf* l = n->asLeaf()) {
      out.push_back(l->directory);
    } else {
      // The second child goes on first because the stack gives back the last one pushed: a split
      // of A and a split of B and C comes out as A, B, C.
      stack.push_back(n->asSplit()->second.get());
      stack.push_back(n->asSplit()->first.get());
    }
  }
  return out;
}

std::size_t SavedPaneNode::leafCount() const {
  if (asLeaf()) return 1;
  return asSplit()->first->leafCount() + asSplit()->second->leafCount();
}

// Compares shape and content, not node addresses. A leaf never equals a split, and ratios must
// match exactly, with no tolerance.
bool operator==(const SavedPaneNode& a, const SavedPaneNode& b) {
  if (const auto* la = a.asLeaf()) {
    const auto* lb = b.asLeaf();
    return lb && la->directory == lb->directory;
  }
  const auto* sa = a.asSplit();
  const auto* sb = b.asSplit();
  if (!sb) return false;
  return sa->axis == sb->axis && sa->ratio == sb->ratio && *sa->first == *sb->first && *sa->second == *sb->second;
}

namespace saved_workspace_json {

namespace {

using json::Json;
using json::OrderedJson;

[[noreturn]] void fail(const std::string& message) { throw SavedWorkspaceDecodingError(message); }

OrderedJson caseObject(const char* name, OrderedJson payload) {
  OrderedJson o;
  o[name] = std::move(payload);
  return o;
}

OrderedJson encodeAxis(SplitAxis axis) {
  // An axis has no values to carry but still needs an object under its name, since readCase
  // refuses anything else: vertical becomes {"vertical":{}}.
  return caseObject(axis == SplitAxis::vertical ? "vertical" : "horizontal", OrderedJson::object());
}

OrderedJson encodeNode(const SavedPaneNode& node) {
  if (const auto* l = node.asLeaf()) {
    OrderedJson payload = OrderedJson::object();
    // A pane without a directory leaves the key out and is written as {"leaf":{}}.
    if (l->directory) payload["directory"] = *l->directory;
    return caseObject("leaf", std::move(payload));
  }
  const auto& s = *node.asSplit();
  OrderedJson payload;
  payload["axis"] = encodeAxis(s.axis);
  payload["ratio"] = s.ratio;
  payload["first"] = encodeNode(*s.first);
  payload["second"] = encodeNode(*s.second);
  return caseObject("split", std::move(payload));
}

// A single-key object: exactly one of the known case names, holding an object.
std::pair<std::size_t, const Json*> readCase(const Json& value, const char* what,
                                             std::initializer_list<const char*> cases) {
  if (!value.is_object()) fail(std::string(what) + " is not an object.");
  std::size_t found = 0, index = 0, i = 0;
  const Json* payload = nullptr;
  for (const char* name : cases) {
    if (auto it = value.find(name); it != value.end()) {
      ++found;
      index = i;
      payload = &*it;
    }
    ++i;
  }
  // Only known names are counted, so {"leaf":{},"note":1} passes, while {"leaf":{},"split":{}}
  // counts 2 and {"note":1} counts 0, and both fail. Past this check payload is not null.
  if (found != 1) fail("Invalid number of keys found, expected one.");
  if (!payload->is_object()) fail(std::string(what) + " does not hold an object under its case name.");
  // The pointer refers into the caller's value and must not outlive it.
  return {index, payload};
}

SplitAxis decodeAxis(const Json& value) {
  return readCase(value, "An axis", {"vertical", "horizontal"}).first == 0 ? SplitAxis::vertical
                                                                           : SplitAxis::horizontal;
}

SavedPaneNode decodeNode(const Json& value) {
  const auto [index, payload] = readCase(value, "A pane node", {"leaf", "split"});
  if (index == 0) return SavedPaneNode::leaf(json::optionalString(*payload, "directory"));
  const SplitAxis axis = decodeAxis(json::requireObject(*payload, "axis"));
  const double ratio = json::requireNumber(*payload, "ratio");
  // Decoded in its own statement because the evaluation order of arguments is unspecified; this
  // way an error in the first child is reported before the second is read.
  SavedPaneNode first = decodeNode(json::requireObject(*payload, "first"));
  return SavedPaneNode::split(axis, ratio, std::move(first), decodeNode(json::requireObject(*payload, "second")));
}

OrderedJson encodeNamed(const NamedWorkspace& entry) {
  OrderedJson o;
  o["id"] = entry.id.toString();
  o["name"] = entry.name;
  o["savedAt"] = iso8601::formatInternetDateTime(entry.savedAt);
  o["workspace"] = encode(entry.workspace);
  return o;
}

NamedWorkspace decodeNamed(const Json& value) {
  if (!value.is_object()) fail("A named workspace is not an object.");
  NamedWorkspace entry;
  const std::string id = json::requireString(value, "id");
  auto uuid = Uuid::parse(id);
  if (!uuid) fail("The workspace id \"" + id + "\" is not a UUID.");
  entry.id = *uuid;
  entry.name = json::requireString(value, "name");
  const std::string savedAt = json::requireString(value, "savedAt");
  auto date = iso8601::parseInternetDateTime(savedAt);
  if (!date) fail("The date \"" + savedAt + "\" is not an ISO 8601 date and time.");
  entry.savedAt = *date;
  entry.workspace = decodeWorkspace(json::requireObject(value, "workspace"));
  return entry;
}

// The callback runs inside the try, so a JsonError from the require helpers it calls is converted
// just like one from the parser.
template <typename F>
auto decodingDocument(std::string_view text, F&& read) {
  try {
    const Json doc = json::parse(text, json::Limits{maxFileBytes, nestingLimit});
    if (!doc.is_object()) fail("The file is not a JSON object.");
    return read(doc);
  } catch (const json::JsonError& e) {
    throw SavedWorkspaceDecodingError(e.what());
  }
}

}  // namespace

OrderedJson encode(const SavedWorkspace& workspace) {
  OrderedJson tabs = OrderedJson::array();
  for (const auto& tab : workspace.tabs) {
    OrderedJson t;
    t["root"] = encodeNode(tab.root);
    t["focusedLeafIndex"] = tab.focusedLeafIndex;
    tabs.push_back(std::move(t));
  }
  OrderedJson o;
  o["tabs"] = std::move(tabs);
  o["activeTabIndex"] = workspace.activeTabIndex;
  return o;
}

// Converts JsonError itself because it can also be called directly, outside decodingDocument.
SavedWorkspace decodeWorkspace(const Json& value) {
  try {
    if (!value.is_object()) fail("A workspace is not an object.");
    SavedWorkspace workspace;
    for (const auto& t : json::requireArray(value, "tabs")) {
      if (!t.is_object()) fail("A tab is not an object.");
      SavedPaneNode root = decodeNode(json::requireObject(t, "root"));
      // This index and activeTabIndex are kept as read, without a check against the number of
      // leaves or tabs, so code that uses them has to allow for values out of range.
      workspace.tabs.push_back({std::move(root), json::requireInt(t, "focusedLeafIndex")});
    }
    workspace.activeTabIndex = json::requireInt(value, "activeTabIndex");
    return workspace;
  } catch (const json::JsonError& e) {
    throw SavedWorkspaceDecodingError(e.what());
  }
}

std::string encode(const SavedWorkspaceEnvelope& envelope) {
  OrderedJson doc;
  doc["schemaVersion"] = envelope.schemaVersion;
  doc["workspace"] = encode(envelope.workspace);
  return json::dump(doc);
}

std::string encode(const WorkspaceStoreFile& file) {
  OrderedJson entries = OrderedJson::array();
  for (const auto& e : file.entries) entries.push_back(encodeNamed(e));
  OrderedJson doc;
  doc["schemaVersion"] = file.schemaVersion;
  doc["entries"] = std::move(entries);
  return json::dump(doc);
}

SavedWorkspaceEnvelope decodeEnvelope(std::string_view text) {
  return decodingDocument(text, [](const Json& doc) {
    SavedWorkspaceEnvelope envelope;
    // Read but not compared with the supported version here. The read template in
    // SavedWorkspaceFile.hpp does that after a complete decode, so a newer file whose content does
    // not decode counts as undecodable, not as newer.
    envelope.schemaVersion = json::requireInt(doc, "schemaVersion");
    envelope.workspace = decodeWorkspace(json::requireObject(doc, "workspace"));
    return envelope;
  });
}

WorkspaceStoreFile decodeStoreFile(std::string_view text) {
  return decodingDocument(text, [](const Json& doc) {
    WorkspaceStoreFile file;
    file.schemaVersion = json::requireInt(doc, "schemaVersion");
    // One bad entry throws out of the loop, and the entries already read are dropped with it.
    for (const auto& e : json::requireArray(doc, "entries")) file.entries.push_back(decodeNamed(e));
    return file;
  });
}

}  // namespace saved_workspace_json

}  // namespace korvex
