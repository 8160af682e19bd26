/*
 * Reads ahead from a device and collects writes for it, so that small values do not each cost a
 * device call. The reader hands out bytes from Buffer_ and lets Fill fetch more; Finish, which
 * also runs on destruction, seeks a random-access device back to Start_ plus Used_. The writer
 * spills at 1 MiB and on Flush, and its failure flag stays set, so only the result of Flush tells
 * whether everything was written.
 */
#include "lxStream.h"

#include <algorithm>
#include <cstring>

#include <QFileDevice>
#include <QIODevice>

namespace {
constexpr std::int64_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 1024 * 1024;
}  // namespace

TlxStreamReader::TlxStreamReader(QIODevice& device) : Device_(device) {
  Start_ = device.isSequential() ? 0 : device.pos();
}

TlxStreamReader::~TlxStreamReader() { Finish(); }

std::int64_t TlxStreamReader::Remaining() const {
  const std::int64_t buffered = Buffer_.size() - Pos_;
  if (Device_.isSequential()) return -1;
  return buffered + std::max<std::int64_t>(0, Device_.size() - Device_.pos());
}

bool TlxStreamReader::Fill(std::int64_t needed) {
  std::int64_t have = Buffer_.size() - Pos_;
  if (have >= needed) return true;
  if (needed < 0) return false;
  const std::int64_t remaining = Remaining();
  if (remaining >= 0 && remaining < needed) return false;
  if (Pos_ > 0) {  // drop what was used before growing
    Buffer_.remove(0, Pos_);
    Pos_ = 0;
  }
  while (have < needed) {
    std::int64_t chunk = needed - have;
    // A sequential device cannot be sought back, so no more than needed is read, in steps of 64
    // KiB at most. Otherwise 4 needed bytes fetch up to 65536.
    if (Device_.isSequential())
      chunk = std::min(chunk, kReadChunk);
    else
      chunk = std::max(chunk, std::min(kReadChunk, remaining - have));
    const qsizetype old = Buffer_.size();
    Buffer_.resize(old + chunk);
    const qint64 got = Device_.read(Buffer_.data() + old, chunk);
    if (got <= 0) {
      Buffer_.resize(old);
      // Zero bytes from a sequential device may only mean that none have arrived yet.
      if (got == 0 && Device_.isSequential() && Device_.waitForReadyRead(30000)) continue;
      return false;
    }
    Buffer_.resize(old + got);
    have += got;
  }
  return true;
}

void TlxStreamReader::Finish() {
  if (Finished_) return;
  Finished_ = true;
  if (!Device_.isSequential()) Device_.seek(Start_ + Used_);
}

TlxStreamWriter::TlxStreamWriter(QIODevice& device) : Device_(device) {}

void TlxStreamWriter::WriteInt32(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
  Buffer_.append(bytes, 4);
  if (Buffer_.size() >= kWriteChunk) Spill();
}

void TlxStreamWriter::WriteByte(std::uint8_t value) {
  Buffer_.push_back(static_cast<char>(value));
  if (Buffer_.size() >= kWriteChunk) Spill();
}

void TlxStreamWriter::WriteBytes(std::string_view bytes) {
  Buffer_.append(bytes);
  if (Buffer_.size() >= kWriteChunk) Spill();
}

void TlxStreamWriter::Spill() {
  if (!Failed_ && !Buffer_.empty()) {
    const qint64 written = Device_.write(Buffer_.data(), static_cast<qint64>(Buffer_.size()));
    if (written != static_cast<qint64>(Buffer_.size())) Failed_ = true;
  }
  // Cleared after a failure too, so a broken stream does not pile up memory.
  Buffer_.clear();
}

bool TlxStreamWriter::Flush() {
  Spill();
  // A file device has a write buffer of its own, whose errors show only on its flush.
  if (auto* file = qobject_cast<QFileDevice*>(&Device_); file && !Failed_) {
    if (!file->flush()) Failed_ = true;
  }
  return !Failed_;
}
