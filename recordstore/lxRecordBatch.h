// Records collected for a table, appended in one go. One thread at a time adds to a batch; while a
// table appends it, the table's fill threads read it side by side through its const members.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lxSharedBytes.h"

// Records collected to be appended to a table in one go, as a page reader finds them: for each
// record a text for some of the given columns. A field without a text stays empty, or takes its
// default when a data source appends the batch. Texts that lie within the owner are held as slices
// of it; a text given to Keep stays here until the batch has been appended.
class TlxRecordBatch {
 public:
  // columns: the table column of each batch field; one outside the table is left out.
  explicit TlxRecordBatch(std::vector<int> columns, TlxSharedBytes owner = {})
      : Columns_(std::move(columns)), Owner_(std::move(owner)) {}

  const std::vector<int>& Columns() const { return Columns_; }
  const TlxSharedBytes& Owner() const { return Owner_; }
  int Count() const { return Rows_; }

  // Makes room for records records in all, so that adding them moves none of those added.
  void Reserve(int records);
  // Starts the next record, with no text yet.
  void Add() {
    std::vector<Entry>& cells = LastCells();
    for (std::size_t field = 0; field < Columns_.size(); ++field) cells.emplace_back();
    ++Rows_;
  }
  // Gives the last record's field (an index into Columns) its text.
  void Set(std::size_t field, std::string_view text);
  // A copy of text that lives as long as the batch.
  std::string_view Keep(std::string text) { return Kept_.emplace_back(std::move(text)); }

  bool Given(int row, std::size_t field) const { return At(row, field).Kind != Entry::Unset; }
  std::string_view Text(int row, std::size_t field) const { return At(row, field).Text(); }

  // Whether the records are appended in the opposite order of Add, the one added last first.
  void SetLastFirst(bool lastFirst) { Reversed_ = lastFirst; }
  // Adds other's records after those added here, as if added here, taking its cells and copies
  // as they lie; other must have the same columns and owner, and is left empty.
  void Join(TlxRecordBatch&& other);

 private:
  friend class TlxFields;
  // A text as a value will hold it, told apart while the text is at hand: the batch is appended
  // column by column, long after the bytes of a large page were last read. A large page has
  // hundreds of thousands of them, so a text is kept in a pointer and a 32-bit size.
  struct Entry {
    enum Form : std::uint8_t { Unset, Empty, Integer, Slice, Copy };
    const char* Data = nullptr;
    std::uint32_t Size = 0;
    Form Kind = Unset;
    std::string_view Text() const { return {Data, Size}; }
  };
  const Entry& At(int row, std::size_t field) const {
    const int stored = Reversed_ ? Rows_ - 1 - row : row;
    if (Joined_.empty() || stored < Joined_.front().FirstRow)
      return Cells_[static_cast<std::size_t>(stored) * Columns_.size() + field];
    const auto part = std::prev(std::upper_bound(Joined_.begin(), Joined_.end(), stored,
                                                 [](int at, const Part& p) { return at < p.FirstRow; }));
    return part->Cells[static_cast<std::size_t>(stored - part->FirstRow) * Columns_.size() + field];
  }
  // The cells of joined batches, each from its first record on, after those of Cells_.
  struct Part {
    int FirstRow;
    std::vector<Entry> Cells;
  };
  std::vector<Entry>& LastCells() { return Joined_.empty() ? Cells_ : Joined_.back().Cells; }

  std::vector<int> Columns_;
  TlxSharedBytes Owner_;
  std::vector<Entry> Cells_;
  std::vector<Part> Joined_;
  std::deque<std::string> Kept_;
  // The copies of batches joined to this one, where their texts' views point.
  std::vector<std::unique_ptr<std::deque<std::string>>> JoinedKept_;
  int Rows_ = 0;
  bool Reversed_ = false;
};
