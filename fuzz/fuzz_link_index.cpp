// Any bytes read as a link index: no crash, and every row has its page holder.
#include "FuzzPages.h"
#include "LinkPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSource files;
  DefineLinkFileFields(*files.Source);
  ReadLinkIndexData({reinterpret_cast<const char*>(data), size}, *files.Source, &files.Owner);
  for (int row = 0; row < files.Source->RecordCount(); ++row) FuzzCheck(LinkPageData(*files.Source, row) != nullptr);
  return 0;
}
