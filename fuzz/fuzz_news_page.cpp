// Any bytes read as a news page: no crash, the block read in small pieces side by side reads as it
// does whole, and for an editable page one unedited post keeps what a browser shows of it (outside
// and inside the block, comments removed) and a second post changes nothing.
#include "FuzzPages.h"
#include "NewsPage.h"

#include <limits>

namespace {
struct NewsComponents : NewsPageSources {
  PageResult Read(std::string_view page) { return ReadNewsPageData(page, Index, News); }
  PageResult Read(const TlxSharedBytes& page, const NewsReadPieces& pieces) {
    return ReadNewsPageData(page, Index, News, {}, pieces);
  }
  std::string Build() { return BuildNewsPage(Index, News); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  const TlxSharedBytes bytes(QByteArray(page.data(), static_cast<qsizetype>(size)));
  NewsComponents first, inPieces;
  const PageResult read = first.Read(bytes, {std::numeric_limits<std::size_t>::max(), 1});
  // The pieces' count from the page's last byte, so that the fuzzer moves the cuts around.
  const int pieces = 2 + (size > 0 ? data[size - 1] % 15 : 0);
  FuzzCheck(inPieces.Read(bytes, {0, pieces}).Problems == read.Problems);
  FuzzCheck(FuzzDump(inPieces.News) == FuzzDump(first.News));
  FuzzCheck(FuzzDump(inPieces.Index) == FuzzDump(first.Index));
  if (!read.Editable()) return 0;
  const std::string written = first.Build();
  FuzzCheck(ShownText(written) == ShownText(page));
  NewsComponents second;
  FuzzCheck(second.Read(written).Editable());
  FuzzCheck(second.Build() == written);
  return 0;
}
