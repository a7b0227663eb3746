#pragma once
// The saved form of the window's tabs and split panes, each pane reduced to
// the working directory its shell had. One form serves "lastSession.json"
// (the layout the next launch restores) and "workspaces.json" (the named
// workspaces). The JSON is compact; a pane node and an axis are written as an
// object with exactly one key, the case's name. Readers ignore unknown keys
// and fail the whole file on any error: nothing is read in part.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "App/Panes/PaneNode.hpp"
#include "Platform/Json.hpp"
#include "Platform/Uuid.hpp"

namespace korvex {

class SavedPaneNode {
 public:
  struct Leaf {
    std::optional<std::string> directory;
  };
  struct Split {
    SplitAxis axis = SplitAxis::vertical;
    double ratio = 0.5;  // as it was, not clamped
    std::shared_ptr<const SavedPaneNode> first;
    std::shared_ptr<const SavedPaneNode> second;
  };

  static SavedPaneNode leaf(std::optional<std::string> directory);
  static SavedPaneNode split(SplitAxis axis, double ratio, SavedPaneNode first, SavedPaneNode second);

  const Leaf* asLeaf() const { return std::get_if<Leaf>(&value_); }
  const Split* asSplit() const { return std::get_if<Split>(&value_); }

  // In leaf order, as `PaneNode::leafIDs`.
  std::vector<std::optional<std::string>> leafDirectories() const;
  std::size_t leafCount() const;

  friend bool operator==(const SavedPaneNode& a, const SavedPaneNode& b);

 private:
  explicit SavedPaneNode(std::variant<Leaf, Split> value) : value_(std::move(value)) {}
  std::variant<Leaf, Split> value_;
};

struct SavedTab {
  SavedPaneNode root;
  std::int64_t focusedLeafIndex = 0;  // in the tree's leaf order
  friend bool operator==(const SavedTab&, const SavedTab&) = default;
};

struct SavedWorkspace {
  std::vector<SavedTab> tabs;
  std::int64_t activeTabIndex = 0;
  friend bool operator==(const SavedWorkspace&, const SavedWorkspace&) = default;
};

// The top level of "lastSession.json".
struct SavedWorkspaceEnvelope {
  std::int64_t schemaVersion = 1;
  SavedWorkspace workspace;
  friend bool operator==(const SavedWorkspaceEnvelope&, const SavedWorkspaceEnvelope&) = default;
};

struct NamedWorkspace {
  Uuid id;  // kept across renames and overwrites
  std::string name;
  std::chrono::system_clock::time_point savedAt;
  SavedWorkspace workspace;
  friend bool operator==(const NamedWorkspace&, const NamedWorkspace&) = default;
};

// The top level of "workspaces.json".
struct WorkspaceStoreFile {
  std::int64_t schemaVersion = 1;
  std::vector<NamedWorkspace> entries;
  friend bool operator==(const WorkspaceStoreFile&, const WorkspaceStoreFile&) = default;
};

// A saved workspace file that does not decode; the message says where.
class SavedWorkspaceDecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace saved_workspace_json {

// Both files: the newest schema the readers take, and their limits.
inline constexpr std::int64_t schemaVersion = 1;
inline constexpr std::size_t maxFileBytes = 5'000'000;
inline constexpr std::size_t nestingLimit = 512;

json::OrderedJson encode(const SavedWorkspace& workspace);
SavedWorkspace decodeWorkspace(const json::Json& value);

std::string encode(const SavedWorkspaceEnvelope& envelope);
std::string encode(const WorkspaceStoreFile& file);
// Throw SavedWorkspaceDecodingError. The size and nesting limits are the
// caller's to check first; the parser refuses past them anyway.
SavedWorkspaceEnvelope decodeEnvelope(std::string_view text);
WorkspaceStoreFile decodeStoreFile(std::string_view text);

}  // namespace saved_workspace_json

}  // namespace korvex
