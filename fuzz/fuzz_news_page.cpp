// Any bytes read as a news page: no crash, and for an editable page one unedited post keeps what a
// browser shows of it (outside and inside the block, comments removed) and a second post changes
// nothing.
#include "FuzzPages.h"
#include "NewsPage.h"

namespace {
struct NewsComponents {
  FuzzSource Index, News;
  NewsComponents() { DefineNewsFields(*Index.Source, *News.Source); }
  PageResult Read(std::string_view page) { return ReadNewsPageData(page, *Index.Source, *News.Source); }
  std::string Build() { return BuildNewsPage(*Index.Source, *News.Source); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  NewsComponents first;
  if (!first.Read(page).Editable()) return 0;
  const std::string written = first.Build();
  FuzzCheck(ShownText(written) == ShownText(page));
  NewsComponents second;
  FuzzCheck(second.Read(written).Editable());
  FuzzCheck(second.Build() == written);
  return 0;
}
