/*
 * Keeps the grid's rows in compact form and rebuilds cell texts on demand. FillStepColumns stores
 * a loop number and an index into the shared settings, while SetMeasuredCells appends the measured
 * texts to the arena and keeps a reference in the row. Reads go through RowAt, whose null result
 * for a row outside the table becomes an empty value, and writes to such a row are dropped.
 * Changes are reported to the observer, if one is set, after the data is in place; row count
 * changes are also announced beforehand.
 */
#include "run/ResultTable.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qvt {

namespace {
constexpr int kRowsPerChunk = 4096;
constexpr int kMeasuredColumns = 4;  // 16, 17, 18 and the verdict 19
constexpr std::size_t kArenaBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxMeasuredText = 0xffff;
// Stands after each setting in the lookup key; without it "ab","c" and "a","bc" would join to the
// same key.
const QChar kSettingsKeySeparator = QChar(0x1f);
}  // namespace

// 24 bytes: the measured texts of a row lie back to back in the arena.
struct ResultTable::StoredRow {
  // Means something only while at least one length is above 0; an empty row keeps 0 here, which is
  // also a valid arena position.
  std::uint64_t textRef = 0;
  std::uint32_t loop = 0;
  std::uint32_t settings = kNoSettings;
  std::array<std::uint16_t, kMeasuredColumns> lengths{};
};

// Fixed-size blocks that are never moved, so a view into them stays valid
// until the table is cleared. Rewritten texts are appended anew; the few
// bytes left behind (a re-requested measurement, a "STOP") go with Clear.
struct ResultTable::Arena {
  std::vector<std::unique_ptr<char[]>> blocks;
  std::size_t used = 0;

  // Stores the four texts as one run and returns its position as block number times block size
  // plus offset: offset 10 in block 2 gives 2 * 1048576 + 10 = 2097162. The total must fit one
  // block; the 16-bit lengths keep it to 4 * 65535 = 262140 bytes.
  std::uint64_t Append(const std::array<QByteArrayView, kMeasuredColumns>& parts) {
    std::size_t total = 0;
    for (const QByteArrayView& p : parts) total += static_cast<std::size_t>(p.size());
    if (total == 0) return 0;  // all lengths are 0: never read
    // A row's texts are never split over two blocks, since readers walk them as one contiguous
    // run; the tail of the old block stays unused.
    if (blocks.empty() || used + total > kArenaBlockBytes) {
      blocks.push_back(std::make_unique<char[]>(kArenaBlockBytes));
      used = 0;
    }
    char* out = blocks.back().get() + used;
    const std::uint64_t ref = (blocks.size() - 1) * kArenaBlockBytes + used;
    for (const QByteArrayView& p : parts) {
      // The source may lie in this same block, before the destination.
      if (!p.isEmpty()) std::memmove(out, p.data(), static_cast<std::size_t>(p.size()));
      out += p.size();
    }
    used += total;
    return ref;
  }

  const char* At(std::uint64_t ref) const {
    return blocks[ref / kArenaBlockBytes].get() + ref % kArenaBlockBytes;
  }
};

ResultTable::ResultTable() : arena_(std::make_unique<Arena>()) { SetRowCount(2); }

ResultTable::~ResultTable() = default;

ResultTable::StoredRow* ResultTable::RowAt(int row) {
  if (row < 1 || row > rowCount_) return nullptr;
  // Row 4097 has index 4096 and so is slot 0 of chunk 1.
  const int index = row - 1;
  return &chunks_[static_cast<std::size_t>(index / kRowsPerChunk)][index % kRowsPerChunk];
}

const ResultTable::StoredRow* ResultTable::RowAt(int row) const {
  return const_cast<ResultTable*>(this)->RowAt(row);
}

void ResultTable::SetRowCount(int rowCount) {
  // The argument counts the header row, so 0, 1 and 2 all give one data row.
  const int newDataRows = std::max(1, rowCount - 1);
  if (newDataRows == rowCount_) return;
  const int oldRowCount = RowCount();
  if (observer_) observer_->RowCountChanging(oldRowCount, newDataRows + 1);
  const int oldDataRows = rowCount_;
  // Rounds up: 4096 data rows need one chunk, 4097 need two. Shrinking keeps its chunks for later
  // growth.
  const std::size_t chunksNeeded =
      static_cast<std::size_t>((newDataRows + kRowsPerChunk - 1) / kRowsPerChunk);
  while (chunks_.size() < chunksNeeded)
    chunks_.push_back(std::make_unique<StoredRow[]>(kRowsPerChunk));
  // Must be raised before the loop below, because RowAt returns null for rows beyond rowCount_.
  rowCount_ = newDataRows;
  // Rows that come back after a shrink must read as empty again.
  for (int row = oldDataRows + 1; row <= newDataRows; ++row) *RowAt(row) = StoredRow{};
  if (observer_) observer_->RowCountChanged(oldRowCount, RowCount());
}

// Leaves no data row at all, so the caller has to add the first one again. Views into the arena
// and settings indexes handed out earlier become invalid.
void ResultTable::ReleaseAll() {
  chunks_.clear();
  rowCount_ = 0;
  arena_ = std::make_unique<Arena>();
  settings_.clear();
  settingsIndex_.clear();
}

void ResultTable::Clear() {
  const int oldRowCount = RowCount();
  if (observer_) observer_->RowCountChanging(oldRowCount, 2);
  ReleaseAll();
  chunks_.push_back(std::make_unique<StoredRow[]>(kRowsPerChunk));
  rowCount_ = 1;
  if (observer_) {
    observer_->RowCountChanged(oldRowCount, 2);
    // Row 1 exists before and after, so the row count messages alone would not tell a view that
    // its cells were emptied.
    observer_->CellsChanged(1, 0, kResultColumnCount - 1);
  }
}

// Returns the index of an equal settings set, adding it only when it is new. Indexes stay valid
// until ReleaseAll because entries are only appended.
std::uint32_t ResultTable::InternSettings(const ResultSettings& settings) {
  QString key;
  for (const QString& text : settings) {
    key += text;
    key += kSettingsKeySeparator;
  }
  const auto found = settingsIndex_.constFind(key);
  if (found != settingsIndex_.constEnd()) return found.value();
  const auto index = static_cast<std::uint32_t>(settings_.size());
  settings_.push_back(settings);
  settingsIndex_.insert(key, index);
  return index;
}

void ResultTable::FillStepColumns(int row, int loop, const ResultSettings& settings) {
  StoredRow* stored = RowAt(row);
  if (!stored) return;
  // A loop of 0 or less is stored as 0, which reads back as an empty cell.
  stored->loop = static_cast<std::uint32_t>(std::max(0, loop));
  stored->settings = InternSettings(settings);
  if (observer_) observer_->CellsChanged(row, 0, kFirstSettingColumn + kSettingColumnCount - 1);
}

void ResultTable::SetMeasuredCell(int row, int column, QByteArrayView text) {
  if (column < kResultMeasured1 || column > kResultVerdict) return;
  std::array<std::optional<QByteArrayView>, kMeasuredColumns> texts;
  texts[static_cast<std::size_t>(column - kResultMeasured1)] = text;
  SetMeasuredCells(row, texts);
}

void ResultTable::SetMeasuredCells(int row,
                                   const std::array<std::optional<QByteArrayView>, 4>& texts) {
  StoredRow* stored = RowAt(row);
  if (!stored) return;
  // Starts from the row's present texts, so cells without a new value are copied along. A row has
  // a single reference, so changing one text means appending all four: adding "PASS" to three
  // texts of 5 bytes appends 19 bytes.
  std::array<QByteArrayView, kMeasuredColumns> parts = MeasuredTexts(row);
  int first = kResultColumnCount;
  int last = -1;
  for (std::size_t c = 0; c < parts.size(); ++c) {
    // A missing value keeps the old text, whereas a present but empty one clears the cell.
    if (!texts[c]) continue;
    // Measured texts come from a 38-character reply; the cap only guards the
    // 16-bit length field against a caller that passes something else.
    parts[c] = texts[c]->first(std::min<qsizetype>(texts[c]->size(), kMaxMeasuredText));
    first = std::min(first, kResultMeasured1 + static_cast<int>(c));
    last = kResultMeasured1 + static_cast<int>(c);
  }
  // No value was given, so nothing is appended or reported.
  if (last < 0) return;
  stored->textRef = arena_->Append(parts);
  for (std::size_t c = 0; c < parts.size(); ++c)
    stored->lengths[c] = static_cast<std::uint16_t>(parts[c].size());
  // The range may span untouched columns: new texts for 16 and 19 report 16 to 19.
  if (observer_) observer_->CellsChanged(row, first, last);
}

int ResultTable::Loop(int row) const {
  const StoredRow* stored = RowAt(row);
  return stored ? static_cast<int>(stored->loop) : 0;
}

std::uint32_t ResultTable::SettingsIndex(int row) const {
  const StoredRow* stored = RowAt(row);
  return stored ? stored->settings : kNoSettings;
}

QByteArrayView ResultTable::MeasuredText(int row, int column) const {
  const StoredRow* stored = RowAt(row);
  if (!stored || column < kResultMeasured1 || column > kResultVerdict) return {};
  const int slot = column - kResultMeasured1;
  std::size_t offset = 0;
  // The lengths of the earlier cells give the start: with lengths 6, 5 and 4, column 18 begins at
  // byte 11.
  for (int c = 0; c < slot; ++c) offset += stored->lengths[static_cast<std::size_t>(c)];
  const std::size_t length = stored->lengths[static_cast<std::size_t>(slot)];
  // Returns before the arena is read, as it may not have a single block yet.
  if (length == 0) return {};
  return QByteArrayView(arena_->At(stored->textRef) + offset, static_cast<qsizetype>(length));
}

std::array<QByteArrayView, kMeasuredColumns> ResultTable::MeasuredTexts(int row) const {
  std::array<QByteArrayView, kMeasuredColumns> texts{};
  const StoredRow* stored = RowAt(row);
  if (!stored) return texts;
  std::size_t total = 0;
  for (std::uint16_t length : stored->lengths) total += length;
  // As in MeasuredText, a row without texts must not reach the arena.
  if (total == 0) return texts;
  const char* at = arena_->At(stored->textRef);
  for (std::size_t c = 0; c < texts.size(); ++c) {
    const qsizetype length = stored->lengths[c];
    if (length > 0) texts[c] = QByteArrayView(at, length);
    at += length;
  }
  return texts;
}

bool ResultTable::IsRowEmpty(int row) const {
  const StoredRow* stored = RowAt(row);
  if (!stored) return true;
  if (stored->loop != 0 || stored->settings != kNoSettings) return false;
  for (std::uint16_t length : stored->lengths)
    if (length != 0) return false;
  return true;
}

QString ResultTable::Cell(int row, int column) const {
  if (column < 0 || column >= kResultColumnCount) return {};
  if (row == 0) return QString::fromLatin1(kResultColumns[static_cast<std::size_t>(column)].header);
  const StoredRow* stored = RowAt(row);
  if (!stored) return {};
  // From here the order of the tests matters: once the loop column is handled, any column below
  // kResultMeasured1 is a setting.
  if (column == kResultLoop) return stored->loop ? QString::number(stored->loop) : QString();
  if (column < kResultMeasured1) {
    if (stored->settings == kNoSettings) return {};
    return settings_[stored->settings][static_cast<std::size_t>(column - kFirstSettingColumn)];
  }
  return QString::fromLatin1(MeasuredText(row, column));
}

}  // namespace qvt
