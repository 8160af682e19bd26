// Small JSON writing helpers of the page tool; strings carry a value's bytes.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A JSON string of the bytes: valid UTF-8 stays as it is, every other byte becomes \u00XX.
std::string JsonString(std::string_view bytes);
// Appends the bytes to out as JsonString gives them.
void AppendJsonString(std::string& out, std::string_view bytes);
// A JSON array of values that are JSON already.
std::string JsonArray(const std::vector<std::string>& values);

// JSON text on its way to a file, through a buffer of its own: a large document is written as it
// is made and never sits whole in memory. It reaches the file in large pieces, which pass by the
// file's own buffer.
class JsonOutput {
 public:
  explicit JsonOutput(std::FILE* file);
  ~JsonOutput() { Flush(); }
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;

  // Text that is JSON already.
  void Raw(std::string_view json) {
    if (json.size() <= kPieceSize - Used_) {
      std::memcpy(Buffer_.get() + Used_, json.data(), json.size());
      Used_ += json.size();
    } else {
      Pass(json);
    }
  }
  // The bytes as a JSON string, as JsonString gives them.
  void String(std::string_view bytes);
  void Flush();

 private:
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
  // Writes the buffer and then json, which does not fit in it.
  void Pass(std::string_view json);

  std::FILE* File_;
  std::unique_ptr<char[]> Buffer_;
  std::size_t Used_ = 0;
};
