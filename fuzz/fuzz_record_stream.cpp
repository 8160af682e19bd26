// Any bytes given to the record stream reader: no crash, and what it reads writes back stably.
#include <QBuffer>

#include "FuzzPages.h"
#include "lxTable.h"

namespace {
QByteArray Save(TlxTable& table) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  FuzzCheck(table.SaveToStream(buffer));
  return bytes;
}

bool Load(TlxTable& table, QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return table.LoadFromStream(buffer);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TlxTable table;
  table.AddField("Before");
  table.AppendRecord();
  const QByteArray untouched = Save(table);
  if (!Load(table, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))) {
    FuzzCheck(Save(table) == untouched);
    return 0;
  }
  const QByteArray first = Save(table);
  TlxTable again;
  FuzzCheck(Load(again, first));
  FuzzCheck(Save(again) == first);
  return 0;
}
