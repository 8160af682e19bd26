// Any bytes a server sends, read as reply lines and as an MLSD listing: no crash, a reply code
// only from three digits, no negative size, and listed files only with a name, a size and a time.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FtpReplies.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QList<QByteArray> lines = bytes.split('\n');
  for (const QByteArray& line : lines) {
    const int code = FtpReplyCode(line);
    const bool digits = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                        std::isdigit(static_cast<unsigned char>(line[1])) &&
                        std::isdigit(static_cast<unsigned char>(line[2]));
    Check(digits ? code == line.left(3).toInt() : code == 0, "reply code");
  }
  Check(FtpReportedSize(lines) >= -1, "reported size");
  (void)FtpListsFacts(lines);
  for (const auto& [name, stamp] : FtpReadFactListing(bytes)) {
    Check(name.find('\n') == std::string::npos, "listed name holds a line break");
    Check(stamp.Size >= 0 && !stamp.Modified.isEmpty(), "listed file without size or time");
  }
  return 0;
}
