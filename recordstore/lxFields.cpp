/*
 * Keeps one column of values: a sequence of pointers in row order, and a store that places the
 * values themselves in blocks of slots and reuses freed ones. The pointers lead into those blocks,
 * so both are always swapped or released together, and values are destroyed before their memory
 * goes. Operations that change the rows work under a lock and then call Changed once, while the
 * bulk append and the truncation send no notice. Loading builds a second column and swaps it in
 * when complete.
 */
#include "lxFields.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "lxRecordBatch.h"
#include "lxStream.h"
#include "lxTablePrivate.h"

namespace {

// A large column fills block after block of fresh memory. Where the system allows it, a block of
// several pages is taken into use in one step rather than with one fault per page as it fills,
// which costs a large page more than all the rest of reading its values.
void TakeIntoUse(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::size_t kWorthIt = 4 * kPage;
  if (size < kWorthIt) return;
  // Rounds inwards, so that just the whole pages inside the block are touched: 20000 bytes at
  // address 4112 give the range 8192 to 20480, three pages. The call's result is ignored because
  // untouched pages still come into use on first write.
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

TlxField* TlxFields::ValueStore::New() {
  Slot* slot = Free_;
  if (slot) {
    Free_ = slot->Next;
  } else {
    if (Used_ == Capacity_) {
      // Blocks grow from a few values, so that the many small tables stay small.
      const std::size_t capacity = std::clamp<std::size_t>(Capacity_ * 2, 8, 512);
      // Without a Reserve the capacities run 8, 16, 32 and so on up to 512. The slots stay
      // uninitialised until New constructs a value in them.
      Blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(capacity));
      TakeIntoUse(Blocks_.back().get(), capacity * sizeof(Slot));
      Capacity_ = capacity;
      Used_ = 0;
    }
    slot = &Blocks_.back()[Used_++];
  }
  return new (slot->Bytes) TlxField();
}

void TlxFields::ValueStore::Reserve(std::size_t count) {
  // Counts the untouched slots of the newest block, not the free list. When they are too few, a
  // block of exactly count slots begins and the rest of the old one stays unused until Release.
  if (Capacity_ - Used_ >= count) return;
  Blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(count));
  TakeIntoUse(Blocks_.back().get(), count * sizeof(Slot));
  Capacity_ = count;
  Used_ = 0;
}

// The value must come from this store. Its slot goes to the front of the free list, which New uses
// first; the block stays allocated.
void TlxFields::ValueStore::Delete(TlxField* value) {
  value->~TlxField();
  Slot* slot = std::launder(reinterpret_cast<Slot*>(value));
  slot->Next = Free_;
  Free_ = slot;
}

// Runs no destructors, so the values in the blocks must have been destroyed before.
void TlxFields::ValueStore::Release() {
  Blocks_.clear();
  Used_ = Capacity_ = 0;
  Free_ = nullptr;
}

void TlxFields::ValueStore::Swap(ValueStore& other) noexcept {
  Blocks_.swap(other.Blocks_);
  std::swap(Used_, other.Used_);
  std::swap(Capacity_, other.Capacity_);
  std::swap(Free_, other.Free_);
}

TlxFields::~TlxFields() {
  LockCount_ = kDestroyLock;
  DestroyValues();
}

void TlxFields::DestroyValues() {
  for (TlxField* value : Values_) value->~TlxField();
  Values_.clear();
  Store_.Release();
}

TlxFields::Retired::~Retired() {
  // The destructor body runs before the members go, so the store's blocks still exist here.
  for (TlxField* value : Values) value->~TlxField();
}

// Empties the column by swapping, whatever its length; the cost of destroying the values falls to
// whoever lets go of the result.
TlxFields::Retired TlxFields::Retire() {
  Retired retired;
  {
    LockScope lock(LockCount_);
    retired.Values.swap(Values_);
    retired.Store.Swap(Store_);
  }
  Changed();
  return retired;
}

void TlxFields::ValueListener(void* context, void*) { static_cast<TlxFields*>(context)->Changed(); }

void TlxFields::PutNewValue(std::size_t row) {
  TlxField* value = Store_.New();
  value->SetOnChange({&TlxFields::ValueListener, this});
  try {
    if (row == Values_.size())
      Values_.push_back(value);
    else if (row == 0)
      Values_.push_front(value);
    else
      Values_.insert(Values_.begin() + static_cast<std::ptrdiff_t>(row), value);
  } catch (...) {
    // Without this the value would stay constructed in a slot that no row refers to.
    Store_.Delete(value);
    throw;
  }
}

void TlxFields::AppendLoaded(const TlxRecordBatch& batch, const std::vector<int>& fields) {
  using Entry = TlxRecordBatch::Entry;
  const auto text = [&](int row) -> const Entry* {
    // Several batch fields may feed this column, and the last one set wins: with fields 1 and 4, a
    // row takes field 4 unless it is unset, then field 1. With none set, the row gets an empty
    // value.
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
      const Entry& cell = batch.At(row, static_cast<std::size_t>(*field));
      if (cell.Kind != Entry::Unset) return &cell;
    }
    return nullptr;
  };
  // The slices take their holds on the page in one step rather than one by one, which would make
  // the columns filled side by side contend for the one counter.
  std::size_t slices = 0;
  for (int row = 0; row < batch.Count(); ++row) {
    const Entry* cell = text(row);
    slices += cell && cell->Kind == Entry::Slice;
  }
  const TlxSharedBytes& owner = batch.Owner();
  // One block for all the new values: a column filled beside others then asks the system for
  // memory once, not block after block.
  Store_.Reserve(static_cast<std::size_t>(batch.Count()));
  // Comes after the store's Reserve, which may throw outside the try block, when no holds may be
  // outstanding yet.
  owner.Reserve(slices);
  try {
    for (int row = 0; row < batch.Count(); ++row) {
      PutNewValue(Values_.size());
      const Entry* cell = text(row);
      if (!cell) continue;
      TlxField& value = *Values_.back();
      switch (cell->Kind) {
        case Entry::Integer: {
          std::int32_t number = 0;
          IsCanonicalInteger(cell->Text(), number);
          value.LoadInteger(number);
          break;
        }
        case Entry::Slice: {
          TlxSharedBytes hold = owner.Adopt();
          // This hold now belongs to the local object, so the handler below must give back just
          // the ones not yet adopted.
          --slices;
          value.LoadText(cell->Text(), &hold);
          break;
        }
        case Entry::Copy:
          value.LoadText(cell->Text(), nullptr);
          break;
        default:
          break;
      }
    }
  } catch (...) {
    owner.Release(slices);
    throw;
  }
}

void TlxFields::TruncateValues(std::size_t rows) {
  while (Values_.size() > rows) {
    TlxField* gone = Values_.back();
    Values_.pop_back();
    Store_.Delete(gone);
  }
}

TlxField* TlxFields::ValueAt(int row) const {
  if (Values_.empty() || row < 0) return nullptr;
  // Rows past the end reach the last value: with three values, row 7 gives row 2.
  if (row >= Count()) return Values_.back();
  return Values_[static_cast<std::size_t>(row)];
}

int TlxFields::AddValue() {
  {
    LockScope lock(LockCount_);
    PutNewValue(Values_.size());
  }
  Changed();
  return Count() - 1;
}

bool TlxFields::InsertValue(int row) {
  // An empty column takes any row number and puts the value at row 0; otherwise row may equal
  // Count, which appends.
  if (!Values_.empty() && (row < 0 || row > Count())) return false;
  {
    LockScope lock(LockCount_);
    PutNewValue(Values_.empty() ? 0 : static_cast<std::size_t>(row));
  }
  Changed();
  return true;
}

bool TlxFields::DeleteValue(int row) {
  if (!Values_.empty() && (row < 0 || row >= Count())) return false;
  {
    LockScope lock(LockCount_);
    if (!Values_.empty()) {
      TlxField* gone = Values_[static_cast<std::size_t>(row)];
      Values_.erase(Values_.begin() + row);
      Store_.Delete(gone);
    }
  }
  Changed();
  return true;
}

bool TlxFields::ExchangeValues(int a, int b) {
  if (a < 0 || b < 0 || a >= Count() || b >= Count()) return false;
  {
    LockScope lock(LockCount_);
    // Swaps pointers rather than contents, so a TlxField pointer held elsewhere follows its value
    // to the new row.
    std::swap(Values_[static_cast<std::size_t>(a)], Values_[static_cast<std::size_t>(b)]);
  }
  Changed();
  return true;
}

void TlxFields::ClearValues() {
  {
    LockScope lock(LockCount_);
    DestroyValues();
  }
  Changed();
}

void TlxFields::SetOnChange(TlxNotifyEvent listener) {
  OnChange_ = listener;
  for (TlxField* value : Values_) value->SetOnChange(listener);
}

void TlxFields::Changed() {
  if (LockCount_ == 0 && OnChange_) OnChange_(this);
}

void TlxFields::Write(TlxStreamWriter& writer) {
  const auto rows = static_cast<std::int64_t>(Values_.size());
  writer.WriteInt32(static_cast<std::int32_t>(rows));
  std::int64_t i = 0;
  for (TlxField* value : Values_) {
    value->Write(writer);
    ++i;
    // Three rows report 33, 66 and 100. An empty column never gets here, so rows cannot be zero in
    // the division.
    if (OnSaveProgress) OnSaveProgress(this, static_cast<int>(i * 100 / rows));
  }
}

bool TlxFields::Read(TlxStreamReader& reader, int depth) {
  // The old values go first and a failure leaves those read so far, so a caller that must keep its
  // column reads into another one.
  ClearValues();
  std::int32_t rows = 0;
  if (!reader.ReadInt32(rows) || rows < 0) return false;
  const std::int64_t remaining = reader.Remaining();
  if (remaining >= 0 && rows > remaining / 2) return false;  // every value takes two bytes at least
  for (std::int32_t i = 0; i < rows; ++i) {
    PutNewValue(Values_.size());
    if (!Values_.back()->Read(reader, depth)) return false;
    if (OnLoadProgress) OnLoadProgress(this, static_cast<int>((static_cast<std::int64_t>(i) + 1) * 100 / rows));
  }
  return true;
}

bool TlxFields::SaveToStream(QIODevice& stream) {
  TlxStreamWriter writer(stream);
  Write(writer);
  return writer.Flush();
}

bool TlxFields::LoadFromStream(QIODevice& stream) {
  TlxStreamReader reader(stream);
  // Read aside so that a broken stream leaves the column as it was; progress names this column.
  TlxFields incoming;
  incoming.OnLoadProgress = {[](void* context, void*, int percent) {
                               auto* self = static_cast<TlxFields*>(context);
                               if (self->OnLoadProgress) self->OnLoadProgress(self, percent);
                             },
                             this};
  if (!incoming.Read(reader, 0)) return false;
  {
    LockScope lock(LockCount_);
    DestroyValues();
    Values_.swap(incoming.Values_);
    Store_.Swap(incoming.Store_);
    // The values still report to incoming, which ends with this method, so each must be pointed at
    // this column, nested tables included.
    for (TlxField* value : Values_) value->MoveToListener({&TlxFields::ValueListener, this});
  }
  Changed();
  return true;
}
