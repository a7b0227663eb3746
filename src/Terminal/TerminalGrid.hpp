#pragma once
// The cells the terminal shows: a primary buffer with its scroll-back and an
// alternate buffer without one, each a ring of rows, plus the damage since
// the last paint and the table of OSC 8 links. libvterm's state layer drives
// it through the small set of operations below; nothing here knows escape
// sequences.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Terminal/LineRemap.hpp"
#include "Terminal/RowRing.hpp"
#include "Terminal/TerminalCell.hpp"

namespace korvex {

struct TerminalLink {
  std::string uri;
  std::string id;  // the program's id parameter, empty when none
  bool operator==(const TerminalLink&) const = default;
};

class TerminalGrid {
 public:
  static constexpr int kDefaultHistory = 10'000;

  TerminalGrid(int rows, int cols, int historyLimit = kDefaultHistory);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool alternateActive() const { return active_ == &alternate_; }
  void setAlternateActive(bool on);

  RowRing& buffer() { return *active_; }
  const RowRing& buffer() const { return *active_; }
  const RowRing& primary() const { return primary_; }

  // Writes one character of `width` columns at (row, col) with `pen`;
  // `extra` holds combining marks that follow the base character.
  void put(int row, int col, char32_t base, std::u32string_view extra, int width, const TerminalPen& pen);
  // Printable ASCII at (row, col) onwards, one column each; the caller keeps
  // it within the row.
  void putAscii(int row, int col, std::string_view text, const TerminalPen& pen);
  // Cells already laid out (wide characters with their tails) at (row, col)
  // onwards, all in one pen, with the combining marks of their columns
  // (moved from `marks`); as putting them one by one would. The caller
  // keeps them within the row.
  void putCells(int row, int col, std::span<const TerminalCell> cells,
                std::vector<std::pair<std::uint16_t, std::u32string>>& marks);
  // Blanks [startCol, endCol) of rows [startRow, endRow) in `bg`.
  // Cells holding any of the `keep` attributes (protection) stay.
  void erase(int startRow, int endRow, int startCol, int endCol, TerminalColor bg, std::uint16_t keep = 0);
  // Moves the rectangle's content up by `down` rows (negative: down) and left
  // by `right` columns (negative: right), blanking what is uncovered.
  void scroll(int startRow, int endRow, int startCol, int endCol, int down, int right, TerminalColor bg);
  // A row wrapped softly into the next one (for copying and capture).
  void setWrapped(int row, bool wrapped);
  // A place on a screen that a resize carries along (a cursor); a pending
  // wrap is the cursor held on a character in the last column.
  struct ScreenPoint {
    int row = 0;
    int col = 0;
    bool pendingWrap = false;
  };
  // The places a resize moves, changed in place: the primary screen's cursor
  // (while the alternate screen is shown, the one saved on entering it; none
  // when there is none), which never leaves the screen and below which blank
  // lines go first; another place on the primary screen (a saved cursor),
  // which follows its text; the alternate screen's cursor.
  struct ResizePlaces {
    ScreenPoint* primaryCursor = nullptr;
    ScreenPoint* primarySaved = nullptr;
    ScreenPoint* alternateCursor = nullptr;
  };
  // New size. On a new width the primary screen's lines and scroll-back are
  // re-wrapped (soft-wrapped rows joined, long lines wrapped anew), so no
  // cell is lost; the answer says where every line went. The alternate
  // screen is only cut to the new size: its program draws it again.
  LineRemap resize(int rows, int cols, const ResizePlaces& places);
  void setHistoryLimit(int limit);
  // The primary screen's scroll-back dropped; its line numbers go on.
  void clearHistory();

  // Rows by absolute line number (primary buffer; the alternate screen's rows
  // while it is shown have the numbers of the primary screen's rows).
  std::int64_t oldestLine() const { return alternateActive() ? screenTopLine() : primary_.oldestLine(); }
  std::int64_t screenTopLine() const { return primary_.screenTopLine(); }
  const TerminalRow* line(std::int64_t absolute) const;
  std::optional<std::string> lineText(std::int64_t absolute) const;
  std::string screenRowText(int row) const;
  const TerminalRow& screenRow(int row) const { return active_->screenRow(row); }
  // A screen row to change in place (the rectangular operations), full width
  // and marked damaged.
  TerminalRow& editRow(int row);

  // The viewport: how many lines above the live screen the view shows
  // (0 = following the output). Kept on the same text while output scrolls.
  int viewOffset() const { return viewOffset_; }
  void setViewOffset(int offset);
  void scrollView(int lines);  // positive: up into the history
  std::int64_t viewTopLine() const { return screenTopLine() - viewOffset_; }
  const TerminalRow* viewRow(int row) const { return line(viewTopLine() + row); }
  std::string viewRowText(int row) const;

  // Damage: screen rows changed since the last `takeDamage`.
  bool damaged(int row) const;
  bool anyDamage() const { return allDamaged_ || dirtyCount_ > 0; }
  void damageRow(int row);
  void damageAll();
  // Answers the damaged screen rows and clears the damage.
  std::vector<int> takeDamage();

  // OSC 8 links: an id for the link. An id is freed once the newest line
  // that showed it leaves the scroll-back, found without looking at a cell,
  // so a long session keeps working links in bounded memory at a constant
  // cost a link; 0 only when every id is held.
  std::uint16_t internLink(const TerminalLink& link);
  // Screen rows [first, end) now hold cells that came from elsewhere (a
  // rectangle copied onto them): their links are held as long as they are.
  void holdRowLinks(int first, int end);
  const TerminalLink* link(std::uint16_t id) const;
  std::size_t linkCount() const { return linkIds_.size(); }

  // Lines pushed into the history since the count was last reset (the view
  // moves its selection by it).
  std::int64_t linesScrolled() const { return linesScrolled_; }

 private:
  TerminalRow& row(int r) { return active_->screenRow(r); }
  void clearCell(TerminalRow& r, int col, TerminalColor bg);
  static constexpr int kWidenStep = 64;
  void widen(TerminalRow& r, int reach) const;
  LineRemap reflowPrimary(int rows, int cols, const ResizePlaces& places);

  int rows_;
  int cols_;
  RowRing primary_;
  RowRing alternate_;
  RowRing* active_;
  int viewOffset_ = 0;
  std::vector<std::uint8_t> dirty_;
  int dirtyCount_ = 0;
  bool allDamaged_ = true;
  void collectLinks();
  void holdLink(std::uint16_t id, int row);
  void expireLinks();
  void freeLink(std::uint16_t id);
  void rebuildLinkExpiry();
  std::vector<TerminalLink> links_;  // by id - 1; a freed entry is empty
  // By id - 1: the newest primary line showing the link (or where it was
  // made), kLinkPinned once the alternate screen shows it (its rows are not
  // the history's, so only a count of every cell frees it).
  std::vector<std::int64_t> linkNewest_;
  // (line, id) as lines became an id's newest: an entry whose line has left
  // the scroll-back frees its id unless the id was shown further down since.
  std::deque<std::pair<std::int64_t, std::uint16_t>> linkExpiry_;
  std::size_t internsSinceCollect_ = 0;
  std::vector<std::uint16_t> freeLinkIds_;
  std::unordered_map<std::string, std::uint16_t> linkIds_;
  std::size_t linkBytes_ = 0;
  std::size_t linkBytesKept_ = 0;  // after the last collection
  std::int64_t linesScrolled_ = 0;
};

}  // namespace korvex
