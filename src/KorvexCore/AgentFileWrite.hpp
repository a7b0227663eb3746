#pragma once
// What the approval card of an agent's whole-file write shows before
// anything touches the disk: new or replaced, lines added and removed, one
// summary line, and a bounded, display-safe excerpt of the new contents.
// Texts are measured as UTF-8 bytes; a line ends at a line-feed byte. Pure.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KorvexCore/FileSnapshot.hpp"

namespace korvex {

struct AgentFileWrite {
  struct Preview {
    enum class Mode { exact, fullReplacement, opaqueReplacement };
    std::string path;
    bool isNewFile = false;
    std::size_t addedLines = 0;
    std::size_t removedLines = 0;
    std::size_t oldLineCount = 0;
    std::size_t newLineCount = 0;
    Mode mode = Mode::exact;

    bool approximate() const { return mode != Mode::exact; }
    bool isNoOp() const { return !isNewFile && mode == Mode::exact && addedLines == 0 && removedLines == 0; }
    std::string approvalSummary() const;
    friend bool operator==(const Preview&, const Preview&) = default;
  };

  struct ContentsExcerpt {
    std::string text;  // escaped for display
    std::size_t shownLines = 0;
    std::size_t totalLines = 0;
    std::size_t shownBytes = 0;
    std::size_t totalBytes = 0;
    bool truncated() const { return shownBytes < totalBytes; }
    std::optional<std::string> note() const;
    friend bool operator==(const ContentsExcerpt&, const ContentsExcerpt&) = default;
  };

  enum class Verdict { allow, warnOutsideRoot, blockProtected };

  static constexpr std::size_t excerptLineCap = 400;
  static constexpr std::size_t excerptByteCap = 64'000;
  static constexpr std::size_t diffByteLimit = 2'000'000;
  static constexpr std::size_t diffLineLimit = 3'000;

  static Preview preview(const std::string& path, std::string_view newContents,
                         const std::optional<std::string>& oldContents);
  static Preview preview(const std::string& path, std::string_view newContents, const FileSnapshot& current);
  static ContentsExcerpt contentsExcerpt(std::string_view text, std::size_t maxLines, std::size_t maxBytes);
  static std::string escapeForDisplay(std::string_view text);
  static Verdict classify(std::string_view path, std::string_view runRoot, std::string_view home);

  static std::size_t lineCount(std::string_view text);
  static std::vector<std::string_view> lines(std::string_view text);
  static std::size_t lcsLength(const std::vector<std::string_view>& oldLines,
                               const std::vector<std::string_view>& newLines);

  AgentFileWrite() = delete;
};

}  // namespace korvex
