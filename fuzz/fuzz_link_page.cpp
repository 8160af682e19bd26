// Any bytes read as a link page: no crash, and an editable page reads back the same after a post.
#include "FuzzPages.h"
#include "LinkPages.h"

namespace {
// Every method works on row 0, the single link that the constructor's index text defines.
struct LinkComponents {
  FuzzSource Files;
  LinkComponents() {
    DefineLinkFileFields(*Files.Source);
    ReadLinkIndexData("<!-- DATA -->\r\n<A HREF=\"a.html\">A</A>\r\n<!-- /DATA -->\r\n", *Files.Source, &Files.Owner);
  }
  PageResult Read(std::string_view page) { return ReadLinkPageData(page, *Files.Source, 0); }
  std::string Build() { return BuildLinkPage(*Files.Source, 0); }
  // Covers the link records and the text around them, so a difference in either fails the
  // comparison.
  std::string Dump() {
    TlxDBSource links;
    links.SetDBData(LinkPageData(*Files.Source, 0));
    return FuzzDump(links) + "|" + Files.Source->GetValueAt(0, "Before") + "|" + Files.Source->GetValueAt(0, "After");
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LinkComponents first;
  if (!first.Read({reinterpret_cast<const char*>(data), size}).Editable()) return 0;
  const std::string written = first.Build();
  LinkComponents second;
  FuzzCheck(second.Read(written).Editable());
  // The input itself is never compared, so the first build may normalise it. From then on a
  // further read and build must change neither records nor text.
  const std::string rewritten = second.Build();
  LinkComponents third;
  FuzzCheck(third.Read(rewritten).Editable());
  FuzzCheck(third.Dump() == second.Dump());
  FuzzCheck(third.Build() == rewritten);
  return 0;
}
