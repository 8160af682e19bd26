// Bytes that the record store's text values hold slices of. Holds are counted atomically: the fill
// and cleaner threads of a table take and drop them too, and release runs where the last one goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

#include <QByteArray>

// Bytes that text values can hold slices of instead of copies of their own, such as a page read
// into records: the page is then kept once, and freed with the last value that holds a slice.
class TlxSharedBytes {
 public:
  TlxSharedBytes() = default;
  explicit TlxSharedBytes(QByteArray bytes);
  // Bytes that lie elsewhere, such as a file mapped into memory: release runs once the last value
  // that holds a slice of them has gone.
  TlxSharedBytes(std::string_view bytes, std::function<void()> release);
  TlxSharedBytes(const TlxSharedBytes& other) noexcept;
  TlxSharedBytes(TlxSharedBytes&& other) noexcept : Block_(other.Block_) { other.Block_ = nullptr; }
  TlxSharedBytes& operator=(TlxSharedBytes other) noexcept;
  ~TlxSharedBytes();

  std::string_view View() const {
    return Block_ ? std::string_view(Block_->Bytes.constData(), static_cast<std::size_t>(Block_->Bytes.size()))
                  : std::string_view();
  }
  // Takes `count` more holders of these bytes at once, for handles that Adopt gives out one by one;
  // Release gives back those not given out.
  void Reserve(std::size_t count) const {
    if (Block_ && count > 0) Block_->Refs.fetch_add(count, std::memory_order_relaxed);
  }
  TlxSharedBytes Adopt() const { return TlxSharedBytes(Block_); }
  void Release(std::size_t count) const {
    for (; count > 0; --count) {
      const TlxSharedBytes dropped(Block_);  // drops one hold on its way out
    }
  }
  // Whether bytes lie within these.
  bool Holds(std::string_view bytes) const {
    const std::string_view all = View();
    const std::less_equal<const char*> notAfter;
    return !all.empty() && notAfter(all.data(), bytes.data()) &&
           notAfter(bytes.data() + bytes.size(), all.data() + all.size());
  }

 private:
  struct Block;
  // A handle for a hold taken beforehand by Reserve.
  explicit TlxSharedBytes(Block* block) noexcept : Block_(block) {}
  struct Block {
    explicit Block(QByteArray bytes, std::function<void()> release = {})
        : Bytes(std::move(bytes)), Release(std::move(release)) {}
    ~Block() {
      if (Release) Release();
    }
    std::atomic<std::size_t> Refs{1};
    const QByteArray Bytes;
    const std::function<void()> Release;
  };
  Block* Block_ = nullptr;
};
