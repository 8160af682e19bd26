#include "lxRecordBatch.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "lxTablePrivate.h"

void TlxRecordBatch::Set(std::size_t field, std::string_view text) {
  std::vector<Entry>& cells = LastCells();
  Entry& cell = cells[cells.size() - Columns_.size() + field];
  // A text beyond 4 GiB, which no page reaches, would not fit in the cell.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a text of 4 GiB or more");
  std::int32_t number = 0;
  cell.Data = text.data();
  cell.Size = static_cast<std::uint32_t>(text.size());
  cell.Kind = text.empty()                       ? Entry::Empty
              : IsCanonicalInteger(text, number) ? Entry::Integer
              : Owner_.Holds(text)               ? Entry::Slice
                                                 : Entry::Copy;
}

void TlxRecordBatch::Join(TlxRecordBatch&& other) {
  if (other.Columns_ != Columns_ || other.Owner_.View().data() != Owner_.View().data())
    throw std::invalid_argument("joined record batches of other columns or bytes");
  if (!other.Cells_.empty()) Joined_.push_back({Rows_, std::move(other.Cells_)});
  for (Part& part : other.Joined_) Joined_.push_back({Rows_ + part.FirstRow, std::move(part.Cells)});
  other.Joined_.clear();
  Rows_ += other.Rows_;
  // A swap, unlike a move of each text, leaves short copies where their views point.
  JoinedKept_.push_back(std::make_unique<std::deque<std::string>>());
  JoinedKept_.back()->swap(other.Kept_);
  for (auto& kept : other.JoinedKept_) JoinedKept_.push_back(std::move(kept));
  other.JoinedKept_.clear();
  other.Cells_.clear();
  other.Rows_ = 0;
}

void TlxRecordBatch::Reserve(int records) {
  if (!Joined_.empty()) return;
  const std::size_t cells = static_cast<std::size_t>(records) * Columns_.size();
  if (cells <= Cells_.capacity()) return;
  Cells_.reserve(cells);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The cells of a large page are taken into use in large pages rather than one fault per 4 KiB.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(Cells_.data());
  const auto begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (start + cells * sizeof(Entry)) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}
