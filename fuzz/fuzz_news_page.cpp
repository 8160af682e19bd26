// Any bytes read as a news page: no crash, and an editable page reads back the same after a post.
#include "FuzzPages.h"
#include "NewsPage.h"

namespace {
struct NewsComponents {
  FuzzSource Index, News;
  NewsComponents() { DefineNewsFields(*Index.Source, *News.Source); }
  PageResult Read(std::string_view page) { return ReadNewsPageData(page, *Index.Source, *News.Source); }
  std::string Build() { return BuildNewsPage(*Index.Source, *News.Source); }
  std::string Dump() { return FuzzDump(*Index.Source) + "|" + FuzzDump(*News.Source); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NewsComponents first;
  if (!first.Read({reinterpret_cast<const char*>(data), size}).Editable()) return 0;
  // A post may normalise the block once (groups, dropped lines); after that it must be stable.
  const std::string written = first.Build();
  NewsComponents second;
  FuzzCheck(second.Read(written).Editable());
  const std::string rewritten = second.Build();
  NewsComponents third;
  FuzzCheck(third.Read(rewritten).Editable());
  FuzzCheck(third.Dump() == second.Dump());
  FuzzCheck(third.Build() == rewritten);
  return 0;
}
