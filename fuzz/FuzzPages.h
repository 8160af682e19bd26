// Shared pieces of the page fuzzers: the components a page is read into, and their comparison.
#pragma once

#include <cstdlib>
#include <string>

#include <QObject>

#include "lxDBData.h"
#include "lxDBSour.h"

// Ends the run with a crash report when a round trip changed what was read.
inline void FuzzCheck(bool condition) {
  if (!condition) std::abort();
}

// Every value of every record, so that two reads can be compared.
inline std::string FuzzDump(const TlxDBSource& source) {
  std::string out;
  for (int row = 0; row < source.RecordCount(); ++row)
    for (int column = 0; column < source.FieldCount(); ++column) {
      const std::string value = source.GetValueAt(row, source.FieldName(column));
      out += std::to_string(value.size()) + ":" + value;
    }
  return out;
}

// A data holder with its source, owned together.
struct FuzzSource {
  QObject Owner;
  TlxDBData* Data = new TlxDBData(&Owner);
  TlxDBSource* Source = new TlxDBSource(&Owner);
  FuzzSource() { Source->SetDBData(Data); }
};
