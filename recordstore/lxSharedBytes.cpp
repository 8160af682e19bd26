/*
 * Counts the holders of one heap block: copying a handle adds a hold, and dropping the last one
 * deletes the block, which runs its release function.
 */
#include "lxSharedBytes.h"

TlxSharedBytes::TlxSharedBytes(QByteArray bytes) : Block_(new Block(std::move(bytes))) {}

TlxSharedBytes::TlxSharedBytes(std::string_view bytes, std::function<void()> release)
    : Block_(
          new Block(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), std::move(release))) {}

TlxSharedBytes::TlxSharedBytes(const TlxSharedBytes& other) noexcept : Block_(other.Block_) {
  if (Block_) Block_->Refs.fetch_add(1, std::memory_order_relaxed);
}

TlxSharedBytes& TlxSharedBytes::operator=(TlxSharedBytes other) noexcept {
  std::swap(Block_, other.Block_);
  return *this;
}

TlxSharedBytes::~TlxSharedBytes() {
  // Acquire-release order makes the other holders' last reads finish before the block is deleted.
  if (Block_ && Block_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete Block_;
}
