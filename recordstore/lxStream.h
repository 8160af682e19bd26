// Buffered little-endian reading and writing of the record stream on a QIODevice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>

class QIODevice;

// Reads from a device through a buffer of its own and, when done, leaves the device positioned
// right after the bytes it used. It never allocates for more bytes than the device delivers.
class TlxStreamReader {
 public:
  explicit TlxStreamReader(QIODevice& device);
  ~TlxStreamReader();
  TlxStreamReader(const TlxStreamReader&) = delete;
  TlxStreamReader& operator=(const TlxStreamReader&) = delete;

  bool ReadInt32(std::int32_t& value) {
    if (!Have(4)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(Buffer_.constData() + Pos_);
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    Advance(4);
    return true;
  }
  bool ReadByte(std::uint8_t& value) {
    if (!Have(1)) return false;
    value = static_cast<std::uint8_t>(Buffer_.constData()[Pos_]);
    Advance(1);
    return true;
  }
  bool ReadBytes(std::int32_t length, std::string& out) {
    if (length < 0 || !Have(length)) return false;
    out.assign(Buffer_.constData() + Pos_, static_cast<std::size_t>(length));
    Advance(length);
    return true;
  }
  // Bytes the stream still holds when the device tells (files, buffers); -1 when it cannot.
  std::int64_t Remaining() const;
  // Gives back the bytes read ahead, so that the device stands right after what was used.
  void Finish();

 private:
  bool Have(std::int64_t needed) { return Buffer_.size() - Pos_ >= needed || Fill(needed); }
  void Advance(std::int64_t count) {
    Pos_ += count;
    Used_ += count;
  }
  bool Fill(std::int64_t needed);

  QIODevice& Device_;
  QByteArray Buffer_;
  std::int64_t Pos_ = 0;  // next unread byte in Buffer_
  std::int64_t Start_ = 0;
  std::int64_t Used_ = 0;  // bytes handed out since Start_
  bool Finished_ = false;
};

// Collects the stream in memory and hands it to the device in large pieces.
class TlxStreamWriter {
 public:
  explicit TlxStreamWriter(QIODevice& device);
  TlxStreamWriter(const TlxStreamWriter&) = delete;
  TlxStreamWriter& operator=(const TlxStreamWriter&) = delete;

  void WriteInt32(std::int32_t value);
  void WriteByte(std::uint8_t value);
  void WriteBytes(std::string_view bytes);
  // Writes what is left; false when the device refused any byte since the start.
  bool Flush();
  bool Failed() const { return Failed_; }
  // Marks the stream as broken, for a value the format cannot hold.
  void Fail() { Failed_ = true; }

 private:
  void Spill();

  QIODevice& Device_;
  std::string Buffer_;
  bool Failed_ = false;
};
