// Saving and loading the record stream of a table of 1,000,000 values.
#include <benchmark/benchmark.h>

#include <memory>

#include <QBuffer>

#include "lxTable.h"

namespace {

// Measures how fast a filled table is written to a memory buffer and read back, with no disk
// involved. The filling happens before the timed loops. Saving writes the same table again on each
// pass, while loading reads one saved byte array into a new table each time.
constexpr int kColumns = 5;
constexpr int kRows = 200000;  // 1,000,000 values

void Fill(TlxTable& table) {
  for (int c = 0; c < kColumns; ++c) table.AddField("Field" + std::to_string(c));
  for (int r = 0; r < kRows; ++r) {
    table.AppendRecord();
    // Rows count from 0 but these numbers from 1: row 0 holds 1, the last row 200000.
    table.FieldAtIndex(0, r)->SetAsInteger(r + 1);
    table.FieldAtIndex(1, r)->SetAsText("A title of item " + std::to_string(r));
    table.FieldAtIndex(2, r)->SetAsText("http://site" + std::to_string(r) + ".example/page.html");
    table.FieldAtIndex(3, r)->SetAsText("a short description of what is found there");
    table.FieldAtIndex(4, r)->SetAsText("TRUE");
  }
}

QByteArray Saved() {
  TlxTable table;
  Fill(table);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  table.SaveToStream(buffer);
  return bytes;
}

void SaveTable(benchmark::State& state) {
  TlxTable table;
  Fill(table);
  qint64 size = 0;
  for (auto _ : state) {
    // Starts empty on each pass, so the time includes growing the array.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!table.SaveToStream(buffer)) state.SkipWithError("save failed");
    size = bytes.size();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}

void LoadTable(benchmark::State& state) {
  QByteArray bytes = Saved();
  for (auto _ : state) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Held by pointer so that reset() can destroy it while the timer is paused; a plain local
    // would be freed with the timer running.
    auto table = std::make_unique<TlxTable>();
    if (!table->LoadFromStream(buffer)) state.SkipWithError("load failed");
    state.PauseTiming();  // freeing the table is not part of reading it
    table.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}

}  // namespace

// UseRealTime bases the reported rates on wall-clock time instead of CPU time.
BENCHMARK(SaveTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
