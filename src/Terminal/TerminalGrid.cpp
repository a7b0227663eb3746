#include "Terminal/TerminalGrid.hpp"

#include <algorithm>
#include <climits>
#include <optional>

#include "Terminal/LineReflow.hpp"

namespace korvex {

TerminalGrid::TerminalGrid(int rows, int cols, int historyLimit)
    : rows_(std::max(1, rows)),
      cols_(std::max(1, cols)),
      primary_(rows_, historyLimit),
      alternate_(rows_, 0),
      active_(&primary_),
      dirty_(static_cast<std::size_t>(rows_), 0) {}

void TerminalGrid::setAlternateActive(bool on) {
  RowRing* next = on ? &alternate_ : &primary_;
  if (next == active_) return;
  active_ = next;
  viewOffset_ = 0;
  damageAll();
}

void TerminalGrid::clearCell(TerminalRow& r, int col, TerminalColor bg) {
  if (col < 0 || col >= static_cast<int>(r.cells.size())) return;
  TerminalCell& cell = r.cells[static_cast<std::size_t>(col)];
  if (cell.has(cellattr::combining)) r.dropMarksAt(col);
  cell = TerminalCell{0, {}, bg, 0, 0};
}

// A row takes cells as far as its text reaches (beyond its end it reads as
// blank), a stretch at a time: text written character by character would
// otherwise grow it at every one.
void TerminalGrid::widen(TerminalRow& r, int reach) const {
  const int size = static_cast<int>(r.cells.size());
  if (size < reach) r.ensureWidth(std::min(cols_, std::max(reach, size + kWidenStep)));
}

void TerminalGrid::put(int rowIndex, int col, char32_t base, std::u32string_view extra, int width,
                       const TerminalPen& pen) {
  if (rowIndex < 0 || rowIndex >= rows_ || col < 0 || col >= cols_) return;
  TerminalRow& r = row(rowIndex);
  widen(r, col + std::max(width, 1));
  auto& cells = r.cells;
  constexpr std::uint16_t kShaped = cellattr::wide | cellattr::wideTail | cellattr::combining;
  if (width == 1 && extra.empty() && !(cells[static_cast<std::size_t>(col)].attrs & kShaped)) {
    // The common case: a narrow character over a narrow one.
    cells[static_cast<std::size_t>(col)] = TerminalCell{base, pen.fg, pen.bg, pen.attrs, pen.link};
    if (pen.link != 0) holdLink(pen.link, rowIndex);
    damageRow(rowIndex);
    return;
  }
  const auto at = [&](int c) -> TerminalCell& { return cells[static_cast<std::size_t>(c)]; };
  // Never leave half of a wide character behind.
  if (at(col).has(cellattr::wideTail) && col > 0) clearCell(r, col - 1, at(col - 1).bg);
  if (at(col).has(cellattr::wide) && col + 1 < cols_) clearCell(r, col + 1, at(col + 1).bg);
  if (width == 2 && col + 1 < cols_) {
    if (at(col + 1).has(cellattr::wide) && col + 2 < cols_) clearCell(r, col + 2, at(col + 2).bg);
  }
  TerminalCell& cell = at(col);
  if (cell.has(cellattr::combining)) r.dropMarksAt(col);
  cell.ch = base;
  cell.fg = pen.fg;
  cell.bg = pen.bg;
  cell.attrs = pen.attrs;
  cell.link = pen.link;
  if (!extra.empty()) {
    cell.attrs |= cellattr::combining;
    r.marks.emplace_back(static_cast<std::uint16_t>(col), std::u32string(extra));
  }
  if (width == 2) {
    cell.attrs |= cellattr::wide;
    if (col + 1 < cols_) {
      TerminalCell& tail = at(col + 1);
      if (tail.has(cellattr::combining)) r.dropMarksAt(col + 1);
      tail = TerminalCell{0, pen.fg, pen.bg, static_cast<std::uint16_t>(pen.attrs | cellattr::wideTail), pen.link};
    }
  }
  if (pen.link != 0) holdLink(pen.link, rowIndex);
  damageRow(rowIndex);
}

void TerminalGrid::putAscii(int rowIndex, int col, std::string_view text, const TerminalPen& pen) {
  if (rowIndex < 0 || rowIndex >= rows_ || col < 0) return;
  TerminalRow& r = row(rowIndex);
  constexpr std::uint16_t kShaped = cellattr::wide | cellattr::wideTail | cellattr::combining;
  const int end = std::min(cols_, col + static_cast<int>(text.size()));
  widen(r, end);
  for (int c = col; c < end; ++c) {
    const auto ch = static_cast<char32_t>(static_cast<unsigned char>(text[static_cast<std::size_t>(c - col)]));
    TerminalCell& cell = r.cells[static_cast<std::size_t>(c)];
    if (cell.attrs & kShaped) {
      put(rowIndex, c, ch, {}, 1, pen);
      continue;
    }
    cell = TerminalCell{ch, pen.fg, pen.bg, pen.attrs, pen.link};
  }
  // A wide character whose lead was just overwritten loses its tail.
  if (end < static_cast<int>(r.cells.size()) && r.cells[static_cast<std::size_t>(end)].has(cellattr::wideTail) &&
      !r.cells[static_cast<std::size_t>(end - 1)].has(cellattr::wide))
    clearCell(r, end, r.cells[static_cast<std::size_t>(end)].bg);
  if (pen.link != 0) holdLink(pen.link, rowIndex);
  damageRow(rowIndex);
}

void TerminalGrid::putCells(int rowIndex, int col, std::span<const TerminalCell> cells,
                            std::vector<std::pair<std::uint16_t, std::u32string>>& marks) {
  if (rowIndex < 0 || rowIndex >= rows_ || col < 0 || cells.empty()) return;
  TerminalRow& r = row(rowIndex);
  const int end = std::min(cols_, col + static_cast<int>(cells.size()));
  if (end <= col) return;
  auto& rc = r.cells;
  const auto at = [&](int c) -> TerminalCell& { return rc[static_cast<std::size_t>(c)]; };
  const auto laid = cells.first(static_cast<std::size_t>(end - col));
  if (col >= static_cast<int>(rc.size())) {
    // Past the row's end (a fresh or recycled line): appended, rather than
    // blanked first and then written over.
    if (rc.capacity() < static_cast<std::size_t>(end)) rc.reserve(static_cast<std::size_t>(cols_));
    rc.resize(static_cast<std::size_t>(col));
    rc.insert(rc.end(), laid.begin(), laid.end());
  } else {
    widen(r, end);
    // Never leave half of a wide character behind.
    if (col > 0 && at(col).has(cellattr::wideTail)) clearCell(r, col - 1, at(col - 1).bg);
    if (!r.marks.empty())
      for (int c = col; c < end; ++c)
        if (at(c).has(cellattr::combining)) r.dropMarksAt(c);
    std::copy(laid.begin(), laid.end(), rc.begin() + col);
    if (end < static_cast<int>(rc.size()) && at(end).has(cellattr::wideTail) && !at(end - 1).has(cellattr::wide))
      clearCell(r, end, at(end).bg);
  }
  for (auto& m : marks)
    if (m.first >= col && m.first < end) r.marks.push_back(std::move(m));
  marks.clear();
  if (cells.front().link != 0) holdLink(cells.front().link, rowIndex);
  damageRow(rowIndex);
}

TerminalRow& TerminalGrid::editRow(int r) {
  r = std::clamp(r, 0, rows_ - 1);
  TerminalRow& tr = row(r);
  tr.ensureWidth(cols_);
  damageRow(r);
  return tr;
}

void TerminalGrid::erase(int startRow, int endRow, int startCol, int endCol, TerminalColor bg, std::uint16_t keep) {
  startRow = std::max(0, startRow);
  endRow = std::min(rows_, endRow);
  startCol = std::max(0, startCol);
  endCol = std::min(cols_, endCol);
  if (startCol >= endCol) return;
  for (int r = startRow; r < endRow; ++r) {
    TerminalRow& tr = row(r);
    if (keep != 0) {
      tr.ensureWidth(cols_);
      for (int c = startCol; c < endCol; ++c)
        if (!tr.cells[static_cast<std::size_t>(c)].has(keep)) clearCell(tr, c, bg);
    } else if (startCol == 0 && endCol == cols_) {
      // A whole row: keep the allocation, drop what it held.
      tr.clear(bg, cols_);
    } else {
      tr.ensureWidth(cols_);
      if (tr.cells[static_cast<std::size_t>(startCol)].has(cellattr::wideTail) && startCol > 0)
        clearCell(tr, startCol - 1, tr.cells[static_cast<std::size_t>(startCol - 1)].bg);
      if (tr.cells[static_cast<std::size_t>(endCol - 1)].has(cellattr::wide) && endCol < cols_)
        clearCell(tr, endCol, tr.cells[static_cast<std::size_t>(endCol)].bg);
      for (int c = startCol; c < endCol; ++c) clearCell(tr, c, bg);
    }
    damageRow(r);
  }
}

void TerminalGrid::scroll(int startRow, int endRow, int startCol, int endCol, int down, int right, TerminalColor bg) {
  startRow = std::max(0, startRow);
  endRow = std::min(rows_, endRow);
  startCol = std::max(0, startCol);
  endCol = std::min(cols_, endCol);
  const int height = endRow - startRow;
  const int width = endCol - startCol;
  if (height <= 0 || width <= 0 || (down == 0 && right == 0)) return;
  if (std::abs(down) >= height || std::abs(right) >= width) {
    erase(startRow, endRow, startCol, endCol, bg);
    return;
  }
  const bool fullWidth = startCol == 0 && endCol == cols_;
  if (fullWidth && right == 0) {
    if (down > 0 && startRow == 0 && (active_ == &primary_ || endRow == rows_)) {
      // Lines leaving the top of the screen go into the history.
      for (int i = 0; i < down; ++i) active_->pushLine(bg, cols_);
      if (endRow < rows_) {
        // The rows below the region come back down, onto newer lines.
        active_->rotateRegion(endRow - down, rows_, -down, bg, cols_);
        holdRowLinks(endRow, rows_);
      }
      if (active_ == &primary_) {
        linesScrolled_ += down;
        if (viewOffset_ > 0) viewOffset_ = std::min(viewOffset_ + down, active_->historySize());
      }
      damageAll();
      return;
    }
    active_->rotateRegion(startRow, endRow, down, bg, cols_);
    if (down < 0) holdRowLinks(startRow - down, endRow);
    for (int r = startRow; r < endRow; ++r) damageRow(r);
    return;
  }
  // A rectangle narrower than the screen (insert and delete of characters,
  // left and right margins): copy through one scratch slice, the marks
  // beside it by row and column.
  std::vector<TerminalCell> cells(static_cast<std::size_t>(height) * static_cast<std::size_t>(width));
  std::vector<std::pair<int, std::u32string>> marks;                           // by column, row after row
  std::vector<std::size_t> rowMarks(static_cast<std::size_t>(height) + 1, 0);  // where each row's marks begin
  for (int r = 0; r < height; ++r) {
    TerminalRow& tr = row(startRow + r);
    tr.ensureWidth(cols_);
    std::copy(tr.cells.begin() + startCol, tr.cells.begin() + endCol,
              cells.begin() + static_cast<std::ptrdiff_t>(r) * width);
    rowMarks[static_cast<std::size_t>(r)] = marks.size();
    for (auto& m : tr.marks)
      if (m.first >= startCol && m.first < endCol) marks.emplace_back(m.first - startCol, std::move(m.second));
  }
  rowMarks[static_cast<std::size_t>(height)] = marks.size();
  for (int r = 0; r < height; ++r) {
    TerminalRow& tr = row(startRow + r);
    std::erase_if(tr.marks, [&](const auto& m) { return m.first >= startCol && m.first < endCol; });
    const int src = r + down;
    for (int c = 0; c < width; ++c) {
      TerminalCell& dst = tr.cells[static_cast<std::size_t>(startCol) + static_cast<std::size_t>(c)];
      const int sc = c + right;
      if (src >= 0 && src < height && sc >= 0 && sc < width) {
        dst = cells[static_cast<std::size_t>(src) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sc)];
        if (dst.has(cellattr::combining))
          for (std::size_t k = rowMarks[static_cast<std::size_t>(src)]; k < rowMarks[static_cast<std::size_t>(src) + 1];
               ++k)
            if (marks[k].first == sc) tr.marks.emplace_back(static_cast<std::uint16_t>(startCol + c), marks[k].second);
      } else {
        dst = TerminalCell{0, {}, bg, 0, 0};
      }
    }
    // A wide character cut by the rectangle's edge is blanked whole.
    if (tr.cells[static_cast<std::size_t>(startCol)].has(cellattr::wideTail)) clearCell(tr, startCol, bg);
    if (tr.cells[static_cast<std::size_t>(endCol - 1)].has(cellattr::wide) && endCol < cols_ &&
        !tr.cells[static_cast<std::size_t>(endCol)].has(cellattr::wideTail))
      clearCell(tr, endCol - 1, bg);
    damageRow(startRow + r);
  }
  if (down < 0) holdRowLinks(startRow - down, endRow);
}

void TerminalGrid::setWrapped(int r, bool wrapped) {
  if (r >= 0 && r < rows_) row(r).wrapped = wrapped;
}

namespace {

// Blank lines below `from` at the bottom of a screen.
int blankBelow(const RowRing& ring, int from) {
  int n = 0;
  for (int r = ring.screenRows() - 1; r > from; --r) {
    if (!ring.screenRow(r).text(1 << 16).empty()) break;
    ++n;
  }
  return n;
}

bool blankRow(const TerminalRow& row) {
  return !row.wrapped && std::all_of(row.cells.begin(), row.cells.end(), blankCell);
}

void clampPoint(TerminalGrid::ScreenPoint* p, int rows, int cols) {
  if (!p) return;
  p->row = std::clamp(p->row, 0, rows - 1);
  p->col = std::clamp(p->col, 0, cols - 1);
}

}  // namespace

LineRemap TerminalGrid::resize(int rows, int cols, const ResizePlaces& places) {
  rows = std::max(1, rows);
  cols = std::max(1, cols);
  // The view scrolled back stays on the line at its top.
  const std::optional<std::int64_t> viewTop = viewOffset_ > 0 && !alternateActive() ? std::optional(viewTopLine())
                                                                                    : std::nullopt;
  // The cursor's row never leaves the top of the screen: past the blank
  // lines, lines below it are cut rather than push it out.
  const auto cutBelow = [&](const RowRing& ring, int cursor) {
    const int blank = blankBelow(ring, cursor);
    return cursor < 0 ? blank : std::max(blank, rows_ - rows - cursor);
  };
  if (rows != rows_) {
    ScreenPoint* cursor = places.alternateCursor;
    const int moved = alternate_.resize(rows, cutBelow(alternate_, cursor ? cursor->row : -1));
    if (cursor) cursor->row += moved;
  }
  if (cols < cols_) {
    // The alternate screen's program draws it again at the new size.
    for (int r = 0; r < alternate_.screenRows(); ++r) {
      TerminalRow& tr = alternate_.screenRow(r);
      if (static_cast<int>(tr.cells.size()) > cols) {
        tr.cells.resize(static_cast<std::size_t>(cols));
        std::erase_if(tr.marks, [cols](const auto& m) { return m.first >= cols; });
        TerminalCell& last = tr.cells.back();
        if (last.has(cellattr::wide)) last = TerminalCell{0, {}, last.bg, 0, 0};
      }
    }
  }
  LineRemap remap;
  if (cols != cols_) {
    remap = reflowPrimary(rows, cols, places);
  } else if (rows != rows_) {
    ScreenPoint* cursor = places.primaryCursor;
    const int moved = primary_.resize(rows, cutBelow(primary_, cursor ? cursor->row : -1));
    for (ScreenPoint* p : {places.primaryCursor, places.primarySaved})
      if (p) p->row += moved;
  }
  for (ScreenPoint* p : {places.primaryCursor, places.primarySaved, places.alternateCursor}) clampPoint(p, rows, cols);
  rows_ = rows;
  cols_ = cols;
  dirty_.assign(static_cast<std::size_t>(rows_), 0);
  dirtyCount_ = 0;
  if (viewTop && remap.moved())
    viewOffset_ = static_cast<int>(
        std::clamp<std::int64_t>(screenTopLine() - remap.line(*viewTop), 0, active_->historySize()));
  else
    viewOffset_ = std::min(viewOffset_, active_->historySize());
  // Lines have new numbers: each link's newest line is counted afresh.
  if (remap.moved()) collectLinks();
  damageAll();
  return remap;
}

LineRemap TerminalGrid::reflowPrimary(int rows, int cols, const ResizePlaces& places) {
  const int history = primary_.historySize();
  const std::int64_t firstLine = primary_.oldestLine();
  std::vector<ReflowPlace> at;
  int cursor = -1;
  if (places.primaryCursor) {
    cursor = static_cast<int>(at.size());
    at.push_back({history + places.primaryCursor->row, places.primaryCursor->col, places.primaryCursor->pendingWrap});
  }
  if (places.primarySaved) at.push_back({history + places.primarySaved->row, places.primarySaved->col, false});
  ReflowedLines laid = reflowLines(primary_.takeLines(), cols_, cols, at);
  // Blank lines at the bottom, below every place, go: what is kept fills the
  // screen from its top, and blank lines are added below it.
  int lowest = -1;
  for (const ReflowPlace& p : at) lowest = std::max(lowest, p.index);
  auto n = static_cast<int>(laid.rows.size());
  while (n > 0 && n - 1 > lowest && blankRow(laid.rows[static_cast<std::size_t>(n - 1)])) --n;
  laid.rows.resize(static_cast<std::size_t>(n));
  // The line at the screen's top stays there while the cursor has room
  // below; lines that joined again let lines of the history come back
  // rather than lift the cursor (a prompt at the bottom stays there), as a
  // taller screen does. The cursor never leaves the screen, and lines below
  // it push the screen up only so far.
  int top = laid.entries[static_cast<std::size_t>(history)].row;
  if (cursor >= 0) top = std::min(top, at[static_cast<std::size_t>(cursor)].index - places.primaryCursor->row);
  top = std::max(top - std::max(0, rows - rows_), n - rows);
  if (cursor >= 0) {
    const int c = at[static_cast<std::size_t>(cursor)].index;
    top = std::max(std::min(top, c), c - rows + 1);
  }
  top = std::max(top, 0);
  primary_.replace(std::move(laid.rows), top, rows);
  std::size_t k = 0;
  for (ScreenPoint* p : {places.primaryCursor, places.primarySaved}) {
    if (!p) continue;
    p->row = at[k].index - top;
    p->col = at[k].col;
    p->pendingWrap = false;
    ++k;
  }
  return LineRemap(firstLine, cols, std::move(laid.entries), n);
}

void TerminalGrid::setHistoryLimit(int limit) {
  primary_.setHistoryLimit(limit);
  viewOffset_ = std::min(viewOffset_, active_->historySize());
  damageAll();
}

void TerminalGrid::clearHistory() {
  primary_.clearHistory();
  viewOffset_ = std::min(viewOffset_, active_->historySize());
  damageAll();
}

const TerminalRow* TerminalGrid::line(std::int64_t absolute) const {
  if (alternateActive()) {
    // The alternate screen has no history and shows the numbers of the
    // primary screen's rows, so a line number keeps its place on the screen.
    const std::int64_t row = absolute - screenTopLine();
    if (row < 0 || row >= rows_) return nullptr;
    return &alternate_.screenRow(static_cast<int>(row));
  }
  const std::int64_t index = absolute - primary_.oldestLine();
  if (index < 0 || index >= primary_.count()) return nullptr;
  return &primary_.at(static_cast<int>(index));
}

std::optional<std::string> TerminalGrid::lineText(std::int64_t absolute) const {
  const TerminalRow* r = line(absolute);
  if (!r) return std::nullopt;
  return r->text(cols_);
}

std::string TerminalGrid::screenRowText(int r) const {
  if (r < 0 || r >= rows_) return {};
  return active_->screenRow(r).text(cols_);
}

std::string TerminalGrid::viewRowText(int r) const {
  if (r < 0 || r >= rows_) return {};
  const TerminalRow* tr = viewRow(r);
  return tr ? tr->text(cols_) : std::string();
}

void TerminalGrid::setViewOffset(int offset) {
  const int next = std::clamp(offset, 0, active_->historySize());
  if (next == viewOffset_) return;
  viewOffset_ = next;
  damageAll();
}

void TerminalGrid::scrollView(int lines) { setViewOffset(viewOffset_ + lines); }

bool TerminalGrid::damaged(int r) const {
  return allDamaged_ || (r >= 0 && r < rows_ && dirty_[static_cast<std::size_t>(r)] != 0);
}

void TerminalGrid::damageRow(int r) {
  if (allDamaged_ || r < 0 || r >= rows_) return;
  auto& d = dirty_[static_cast<std::size_t>(r)];
  if (!d) {
    d = 1;
    ++dirtyCount_;
  }
}

void TerminalGrid::damageAll() { allDamaged_ = true; }

std::vector<int> TerminalGrid::takeDamage() {
  std::vector<int> out;
  for (int r = 0; r < rows_; ++r)
    if (allDamaged_ || dirty_[static_cast<std::size_t>(r)]) out.push_back(r);
  std::fill(dirty_.begin(), dirty_.end(), 0);
  dirtyCount_ = 0;
  allDamaged_ = false;
  return out;
}

namespace {
std::string linkKey(const TerminalLink& link) {
  std::string key = link.id;
  key.push_back('\0');
  key += link.uri;
  return key;
}
constexpr std::size_t kLinkBytesFloor = 1u << 20;
constexpr std::size_t kMaxLinks = 0xFFFF;
constexpr std::int64_t kLinkPinned = INT64_MAX;
constexpr std::int64_t kLinkFree = INT64_MIN;
// A table held full by ids that only a count of every cell can free (the
// alternate screen's) is counted at most this often, so its cost is spread
// over as many links.
constexpr std::size_t kLinkCountEvery = 8192;
}  // namespace

std::uint16_t TerminalGrid::internLink(const TerminalLink& link) {
  std::string key = linkKey(link);
  if (auto it = linkIds_.find(key); it != linkIds_.end()) return it->second;
  ++internsSinceCollect_;
  expireLinks();
  const bool full = freeLinkIds_.empty() && links_.size() >= kMaxLinks;
  if ((full && internsSinceCollect_ >= kLinkCountEvery) || linkBytes_ > std::max(kLinkBytesFloor, 2 * linkBytesKept_))
    collectLinks();
  std::uint16_t id;
  if (!freeLinkIds_.empty()) {
    id = freeLinkIds_.back();
    freeLinkIds_.pop_back();
    links_[id - 1u] = link;
  } else if (links_.size() < kMaxLinks) {
    links_.push_back(link);
    linkNewest_.push_back(kLinkFree);
    id = static_cast<std::uint16_t>(links_.size());
  } else {
    return 0;
  }
  linkBytes_ += key.size();
  linkIds_.emplace(std::move(key), id);
  // Made but not yet shown: it goes with the line it was made on.
  linkNewest_[id - 1u] = kLinkFree;
  holdLink(id, rows_ - 1);
  return id;
}

void TerminalGrid::holdLink(std::uint16_t id, int row) {
  if (id > linkNewest_.size()) return;
  std::int64_t& newest = linkNewest_[id - 1u];
  if (alternateActive()) {
    newest = kLinkPinned;
    return;
  }
  const std::int64_t line = screenTopLine() + row;
  if (newest >= line) return;
  newest = line;
  linkExpiry_.emplace_back(line, id);
  // Entries an id has outgrown are dropped now and then, so the queue holds
  // about one entry an id.
  if (linkExpiry_.size() > 2 * kMaxLinks + static_cast<std::size_t>(rows_)) rebuildLinkExpiry();
}

void TerminalGrid::holdRowLinks(int first, int end) {
  if (links_.empty()) return;
  first = std::max(0, first);
  end = std::min(rows_, end);
  for (int r = first; r < end; ++r) {
    std::uint16_t last = 0;
    for (const TerminalCell& cell : row(r).cells)
      if (cell.link != 0 && cell.link != last && cell.link <= links_.size()) holdLink(last = cell.link, r);
  }
}

// Entries are in the order lines became newest, which is by line but for
// text written above the cursor's row: such an entry waits at most a screen
// longer, which only keeps its id a little longer.
void TerminalGrid::expireLinks() {
  const std::int64_t oldest = primary_.oldestLine();
  while (!linkExpiry_.empty() && linkExpiry_.front().first < oldest) {
    const auto [line, id] = linkExpiry_.front();
    linkExpiry_.pop_front();
    if (linkNewest_[id - 1u] == line) freeLink(id);
  }
}

void TerminalGrid::freeLink(std::uint16_t id) {
  TerminalLink& entry = links_[id - 1u];
  const std::string key = linkKey(entry);
  linkBytes_ -= key.size();
  linkIds_.erase(key);
  entry = TerminalLink{};
  linkNewest_[id - 1u] = kLinkFree;
  freeLinkIds_.push_back(id);
}

void TerminalGrid::rebuildLinkExpiry() {
  linkExpiry_.clear();
  std::vector<std::pair<std::int64_t, std::uint16_t>> live;
  for (std::size_t k = 0; k < linkNewest_.size(); ++k)
    if (linkNewest_[k] != kLinkFree && linkNewest_[k] != kLinkPinned)
      live.emplace_back(linkNewest_[k], static_cast<std::uint16_t>(k + 1));
  std::sort(live.begin(), live.end());
  linkExpiry_.assign(live.begin(), live.end());
}

// Counts the ids every held row uses, frees the rest and learns each one's
// newest line afresh (pinned ones the alternate screen no longer shows come
// free here).
void TerminalGrid::collectLinks() {
  internsSinceCollect_ = 0;
  std::vector<std::int64_t> newest(links_.size(), kLinkFree);
  for (int i = 0; i < primary_.count(); ++i)
    for (const TerminalCell& cell : primary_.at(i).cells)
      if (cell.link != 0 && cell.link <= links_.size()) newest[cell.link - 1u] = primary_.oldestLine() + i;
  for (int i = 0; i < alternate_.count(); ++i)
    for (const TerminalCell& cell : alternate_.at(i).cells)
      if (cell.link != 0 && cell.link <= links_.size()) newest[cell.link - 1u] = kLinkPinned;
  for (std::size_t id = 1; id <= links_.size(); ++id) {
    const TerminalLink& entry = links_[id - 1];
    if (newest[id - 1] != kLinkFree) {
      linkNewest_[id - 1] = newest[id - 1];
    } else if (!(entry.uri.empty() && entry.id.empty())) {
      freeLink(static_cast<std::uint16_t>(id));
    }
  }
  rebuildLinkExpiry();
  linkBytesKept_ = linkBytes_;
}

const TerminalLink* TerminalGrid::link(std::uint16_t id) const {
  if (id == 0 || id > links_.size() || links_[id - 1u].uri.empty()) return nullptr;
  return &links_[id - 1u];
}

}  // namespace korvex
