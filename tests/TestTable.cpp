// Values, columns, tables and the record stream.
#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FailDevice.h"
#include "lxTable.h"

namespace {

using namespace std::string_literals;

// Counts the notifications that reach a listener.
struct Counter {
  int Calls = 0;
  // The lambda captures nothing and gets the counter through the context pointer, so a counter
  // must stay at its address while a listener uses it.
  TlxNotifyEvent Event() {
    return {[](void* context, void*) { ++static_cast<Counter*>(context)->Calls; }, this};
  }
};

// Saving clears the table's Modified flag, so tests that check the flag must do so before calling
// this or set it again afterwards.
QByteArray Save(TlxTable& table) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(table.SaveToStream(buffer));
  return bytes;
}

// Hands back the result without judging it, since several tests expect a refusal. The copy is
// there because QBuffer takes a pointer to bytes it could change.
bool Load(TlxTable& table, const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return table.LoadFromStream(buffer);
}

// QByteArray::fromHex skips characters that are no hex digits, so the spaces in the tests only
// separate the parts of a stream.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Given is the text set; the other members are what the value must then report: its type, its
// kind, the text read back and the text as an integer.
struct TextCase {
  std::string Given;
  TlxDataType Type;
  std::uint8_t Kind;
  std::string Reads;
  std::int32_t Integer;
};

}  // namespace

// A text becomes an integer only if the number would be written back the same way: "15" does,
// "015" stays text though it reads as 15. "0" stays text as well. As integers, "$FFFFFFFF" fills
// 32 bits and reads as -1, while "2147483648" and "$100000000" do not fit and read as 0. A leading
// blank is accepted, a trailing one gives 0.
TEST(Value, TextKeepsItsBytesAndOnlyExactIntegersBecomeIntegers) {
  const std::vector<TextCase> cases = {
      {"15", dtInteger, 5, "15", 15},
      {"-1", dtInteger, 5, "-1", -1},
      {"2147483647", dtInteger, 5, "2147483647", 2147483647},
      {"015", dtString, 8, "015", 15},
      {"0", dtString, 8, "0", 0},
      {"00", dtString, 8, "00", 0},
      {"$FF", dtString, 8, "$FF", 255},
      {"$FFFFFFFF", dtString, 8, "$FFFFFFFF", -1},
      {" 42", dtString, 8, " 42", 42},
      {"+42", dtString, 8, "+42", 42},
      {"x2A", dtString, 8, "x2A", 42},
      {"0x2A", dtString, 8, "0x2A", 42},
      {"12 ", dtString, 8, "12 ", 0},
      {"2147483648", dtString, 8, "2147483648", 0},
      {"$100000000", dtString, 8, "$100000000", 0},
      {"Title", dtString, 8, "Title", 0},
      {"a\0b"s, dtString, 8, "a\0b"s, 0},
      {"", dtNone, 0, "", 0},
  };
  for (const auto& c : cases) {
    TlxField value;
    // Starts from a filled value, so that the empty text in the last case has something to clear.
    value.SetAsText("something else");
    value.SetAsText(c.Given);
    EXPECT_EQ(value.DataType(), c.Type) << c.Given;
    EXPECT_EQ(value.ValueKind(), c.Kind) << c.Given;
    EXPECT_EQ(value.GetAsText(), c.Reads) << c.Given;
    EXPECT_EQ(value.GetAsInteger(), c.Integer) << c.Given;
  }
}

TEST(Value, SettingWhatItAlreadyHoldsNotifiesNobody) {
  Counter counter;
  TlxField value;
  value.SetOnChange(counter.Event());
  value.SetAsText("Party");
  value.SetAsText("Party");
  value.SetAsInteger(5);
  value.SetAsInteger(5);
  value.SetAsText("5");
  // Five calls, two changes: the first "Party" and the first 5. The text "5" would be held as the
  // integer 5, which is already there.
  EXPECT_EQ(counter.Calls, 2);
}

TEST(Value, IntegerZeroIsHeldAsTheEmptyValue) {
  TlxField value;
  value.SetAsInteger(7);
  value.SetAsInteger(0);
  EXPECT_EQ(value.DataType(), dtNone);
  // The kind tells the two empty values apart: 5 after an integer zero, 0 after an empty text,
  // although the type is dtNone both times.
  EXPECT_EQ(value.ValueKind(), 5);
  EXPECT_EQ(value.GetAsText(), "");

  value.SetAsText("x");
  value.SetAsText("");
  EXPECT_EQ(value.ValueKind(), 0);
}

TEST(Value, IntegerZeroReplacesTextsListsAndTables) {
  Counter counter;
  TlxField text, list, table;
  for (TlxField* value : {&text, &list, &table}) value->SetOnChange(counter.Event());
  text.SetAsText("not a number");
  list.AsStrings().push_back("line");
  table.AsTable().AddField("A");
  // Filling the values may already have reported changes, so the count is taken here and only the
  // three zeros are measured.
  const int before = counter.Calls;
  for (TlxField* value : {&text, &list, &table}) {
    value->SetAsInteger(0);
    EXPECT_EQ(value->DataType(), dtNone);
    EXPECT_EQ(value->ValueKind(), 5);
    EXPECT_EQ(value->GetAsInteger(), 0);
  }
  EXPECT_EQ(counter.Calls, before + 3);
}

// "042" and "42" give the same integer, so a comparison by number would miss the change and leave
// "042" in place. The text "0" reads back as "0", whereas SetAsInteger(0) reads as an empty text.
TEST(Value, AnIntegerTextReplacesANumericTextExactly) {
  TlxField value;
  value.SetAsText("042");
  value.SetAsText("42");
  EXPECT_EQ(value.DataType(), dtInteger);
  EXPECT_EQ(value.GetAsText(), "42");
  value.SetAsText("0");
  EXPECT_EQ(value.GetAsText(), "0");
  EXPECT_EQ(value.GetAsInteger(), 0);
}

TEST(Value, ListsReadAsLinesWithLineEnds) {
  TlxField value;
  value.AsStrings() = {"one", "two"};
  // Each line gets its line end, the last one too, so two lines give two CR LF pairs.
  EXPECT_EQ(value.GetAsText(), "one\r\ntwo\r\n");
  EXPECT_EQ(value.ValueKind(), 9);
}

TEST(Value, ObjectReferencesAreNotOwnedAndNullEmpties) {
  // Lives on the stack and is declared before the value, so a value that deleted its object would
  // break the test.
  QObject object;
  TlxField value;
  value.SetAsObject(&object);
  EXPECT_EQ(value.GetAsObject(), &object);
  EXPECT_EQ(value.ValueKind(), 6);
  value.SetAsObject(nullptr);
  EXPECT_EQ(value.GetAsObject(), nullptr);
  EXPECT_EQ(value.DataType(), dtNone);

  TlxField number;  // an integer is never taken for a reference
  number.SetAsInteger(1234);
  EXPECT_EQ(number.GetAsObject(), nullptr);
}

TEST(Value, ASliceOfSharedBytesReadsAsACopyAndOutlivesTheirHandle) {
  TlxField text, number, outside;
  Counter counter;
  text.SetOnChange(counter.Event());
  {
    // The handle ends with this block while the values live on, so the checks after it read bytes
    // that only the values can still keep alive.
    const TlxSharedBytes page(QByteArray("<B>Party</B>|42|015"));
    const std::string_view bytes = page.View();
    text.SetAsText(bytes.substr(0, 12), page);
    text.SetAsText(bytes.substr(0, 12), page);
    // Offset 12 is the first bar, so the two bytes from 13 are "42", which becomes an integer and
    // needs no bytes of the page.
    number.SetAsText(bytes.substr(13, 2), page);
    // This text does not lie in the page, and the temporary string ends with the statement, so the
    // value has to copy it even though a page is given.
    outside.SetAsText(std::string("elsewhere"), page);
  }
  EXPECT_EQ(counter.Calls, 1);
  EXPECT_EQ(text.DataType(), dtString);
  EXPECT_EQ(text.GetAsText(), "<B>Party</B>");
  EXPECT_EQ(number.DataType(), dtInteger);
  EXPECT_EQ(number.GetAsInteger(), 42);
  EXPECT_EQ(outside.GetTextView(), "elsewhere");

  // A value given a part of its own text, shared or not, keeps the right bytes.
  text.SetAsText(text.GetTextView().substr(3, 5));
  EXPECT_EQ(text.GetAsText(), "Party");
  // The source is the value's own text, so its bytes must be taken before the old text is
  // released.
  text.SetAsText(text.GetTextView().substr(1));
  EXPECT_EQ(text.GetAsText(), "arty");
}

// Whether a text is a slice or a copy concerns memory only; nothing of it may show in the stream.
TEST(RecordStream, SharedAndCopiedTextsWriteTheSameBytes) {
  const TlxSharedBytes page(QByteArray("first line\r\nsecond line"));
  TlxTable shared, copied;
  for (TlxTable* table : {&shared, &copied}) {
    table->AddField("Text");
    table->AppendRecord();
  }
  shared.FieldAt("Text", 0)->SetAsText(page.View(), page);
  copied.FieldAt("Text", 0)->SetAsText(std::string(page.View()));
  EXPECT_EQ(Save(shared), Save(copied));
}

TEST(Column, ValuesStayWholeAndInPlaceWhileRowsAroundThemComeAndGo) {
  TlxFields column;
  for (int i = 0; i < 1000; ++i) column.ValueAt(column.AddValue())->SetAsText("v" + std::to_string(i));
  TlxField* kept = column.ValueAt(500);
  // Deleting 400 rows in front moves v500 from row 500 to row 100, and the 400 insertions bring it
  // back. The pointer taken before must still be the right one, so values may not be moved in
  // memory.
  for (int i = 0; i < 400; ++i) column.DeleteValue(0);
  for (int i = 0; i < 400; ++i) column.InsertValue(0);
  EXPECT_EQ(column.ValueAt(500), kept);
  for (int i = 0; i < 400; ++i) EXPECT_EQ(column.ValueAt(i)->DataType(), dtNone) << i;
  for (int i = 400; i < 1000; ++i) EXPECT_EQ(column.ValueAt(i)->GetAsText(), "v" + std::to_string(i)) << i;

  column.ClearValues();
  EXPECT_EQ(column.Count(), 0);
  column.AddValue();
  // A value added after clearing must be empty and not show the "v400" or any other text held
  // before.
  EXPECT_EQ(column.ValueAt(0)->DataType(), dtNone);
}

// A row past the end leads to the last row, a negative row or an empty column to null. With two
// rows, ValueAt(5) is therefore row 1 and no longer row 0.
TEST(Column, ValueAtReachesTheLastRowAndNothingWhenEmpty) {
  TlxFields column;
  EXPECT_EQ(column.ValueAt(0), nullptr);
  column.AddValue();
  for (int row : {0, 1, 5, 1000}) EXPECT_EQ(column.ValueAt(row), column.ValueAt(0));
  EXPECT_EQ(column.ValueAt(-1), nullptr);
  column.InsertValue(0);
  EXPECT_EQ(column.Count(), 2);
  EXPECT_NE(column.ValueAt(5), column.ValueAt(0));
}

TEST(Table, FieldNamesIgnoreCaseAndNewColumnsFillUp) {
  TlxTable table;
  table.AddField("Title");
  for (int i = 0; i < 3; ++i) table.AppendRecord();
  // Adding the records has set the flag, so it is cleared here to show later that the new column
  // sets it again.
  table.SetModified(false);
  Counter counter;
  table.SetOnChange(counter.Event());
  table.AddField("title");
  EXPECT_EQ(counter.Calls, 0);
  EXPECT_EQ(table.FieldCount(), 1);
  ASSERT_NE(table.FieldAt("TITLE", 0), nullptr);

  table.AddField("Text");
  EXPECT_EQ(counter.Calls, 1);
  EXPECT_TRUE(table.Modified());
  // The new column gets a value for each of the three existing records, since all columns of a
  // table must have the same length.
  EXPECT_EQ(table.Column(1)->Count(), 3);
}

TEST(Table, RecordOperationsSetModifiedAndReportOnce) {
  TlxTable empty;
  // Without a column there is nowhere to keep a record: the call returns 0 and the count stays 0.
  EXPECT_EQ(empty.AppendRecord(), 0);
  EXPECT_EQ(empty.RecordCount(), 0);

  TlxTable table;
  table.AddField("A");
  table.AddField("B");
  Counter counter;
  table.SetOnChange(counter.Event());
  table.AppendRecord();
  table.AppendRecord();
  // Two records over two columns make four new values but two reports, one for each record.
  EXPECT_EQ(counter.Calls, 2);

  table.SetModified(false);
  table.DeleteRecord(0);
  EXPECT_TRUE(table.Modified());
  table.DeleteRecord(0);
  // Deleting the last record leaves the table unmodified, as ClearRecords does, although the
  // deletion before it set the flag.
  EXPECT_FALSE(table.Modified());
  EXPECT_EQ(table.RecordCount(), 0);
}

TEST(Table, ChangesInsideValuesReachTheTable) {
  TlxTable table;
  table.AddField("A");
  table.AppendRecord();
  Counter counter;
  table.SetOnChange(counter.Event());
  table.SetModified(false);
  // Reset after SetModified, so that only the change to the value is counted, whatever clearing
  // the flag may report.
  counter.Calls = 0;
  table.FieldAt("A", 0)->SetAsText("x");
  EXPECT_TRUE(table.Modified());
  EXPECT_EQ(counter.Calls, 1);

  TlxTable& nested = table.FieldAt("A", 0)->AsTable();
  // Turning the text into a table is a change of its own, so the flag is cleared after AsTable();
  // what sets it again can only be the field added inside.
  table.SetModified(false);
  nested.AddField("Inner");
  EXPECT_TRUE(table.Modified());
}

TEST(Table, ALargeTableIsClearedOnceAndFilledAgainAtOnce) {
  // This many values are freed in the background; the table takes new records meanwhile.
  const TlxSharedBytes page(QByteArray(64, 'x'));
  TlxTable table;
  table.AddField("Own");
  table.AddField("Slice");
  Counter counter;
  table.SetOnChange(counter.Event());
  // The numbers run on over the rounds, so row 0 reads "value 0", "value 40000" and "value 80000";
  // a value left from the round before would show.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40000; ++i) {
      const int row = table.AppendRecord();
      table.FieldAtIndex(0, row)->SetAsText("value " + std::to_string(round * 40000 + i));
      // The offset is at most 31, so a slice ends at byte 47 at the latest, well within the 64
      // bytes of the page.
      table.FieldAtIndex(1, row)->SetAsText(page.View().substr(i % 32, 16), page);
    }
    EXPECT_EQ(table.FieldAtIndex(0, 0)->GetAsText(), "value " + std::to_string(round * 40000));
    EXPECT_EQ(table.FieldAtIndex(1, 39999)->GetAsText(), std::string(16, 'x'));
    counter.Calls = 0;
    table.ClearRecords();
    // One report for the whole clearing, not one for each of the 40000 records or 80000 values.
    EXPECT_EQ(counter.Calls, 1);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_FALSE(table.Modified());
  }
}

// A batch of records appended in one go holds what setting each value on its own gives: the same
// types, kinds and bytes, slices of the page that stay valid after it, and one change notice.
TEST(Table, ABatchHoldsWhatSettingEachValueGivesAndReportsOnce) {
  int released = 0;
  const std::string bytes = "<B>Party</B>|42|015|0|-7";
  {
    const TlxSharedBytes page(std::string_view(bytes), [&released] { ++released; });
    const std::string_view view = page.View();
    // Per record: Title, Text, Count, then Title again (the last text given wins) and two
    // columns that are no column of the table; texts empty, integers, slices and copies.
    struct Row {
      std::vector<std::optional<std::string_view>> Texts;
    };
    const std::string elsewhere = "not a slice";
    for (const int records : {3, 30000}) {  // the second fills the columns side by side
      SCOPED_TRACE(records);
      TlxTable batched, oneByOne;
      for (TlxTable* table : {&batched, &oneByOne})
        for (const char* field : {"Title", "Text", "Count"}) table->AddField(field);
      const std::vector<int> columns = {0, 1, 2, 0, -1, 7};
      TlxRecordBatch batch(columns, page);
      batch.SetLastFirst(records > 3);
      std::vector<Row> rows;
      for (int i = 0; i < records; ++i) {
        Row row;
        switch (i % 3) {
          case 0:
            row.Texts = {view.substr(0, 12), view.substr(13, 2), view.substr(16, 3), {}, view, view};
            break;
          case 1:
            row.Texts = {view.substr(20, 1), batch.Keep(elsewhere), {}, view.substr(22, 2), {}, {}};
            break;
          default:
            row.Texts = {std::string_view(), {}, std::string_view(elsewhere), {}, {}, {}};
            break;
        }
        batch.Add();
        for (std::size_t field = 0; field < columns.size(); ++field)
          if (row.Texts[field]) batch.Set(field, *row.Texts[field]);
        rows.push_back(std::move(row));
      }
      if (records > 3) std::reverse(rows.begin(), rows.end());
      for (const Row& row : rows) {
        const int appended = oneByOne.AppendRecord();
        for (std::size_t field = 0; field < columns.size(); ++field)
          if (TlxField* value = row.Texts[field] ? oneByOne.FieldAtIndex(columns[field], appended) : nullptr)
            value->SetAsText(*row.Texts[field], page);
      }
      batched.AppendRecord();  // a record before the batch stays the first
      oneByOne.InsertRecord(0);
      batched.SetModified(false);
      Counter counter;
      batched.SetOnChange(counter.Event());
      EXPECT_EQ(batched.AppendRecords(batch), 1);
      EXPECT_EQ(counter.Calls, 1);
      EXPECT_TRUE(batched.Modified());
      ASSERT_EQ(batched.RecordCount(), records + 1);
      EXPECT_EQ(Save(batched), Save(oneByOne));
      // The first record added, a slice of the page where it lies.
      EXPECT_EQ(batched.FieldAt("Title", records > 3 ? records : 1)->GetTextView().data(), view.data());
      // The values still report their changes.
      counter.Calls = 0;
      batched.FieldAt("Text", 1)->SetAsText("edited");
      EXPECT_EQ(counter.Calls, 1);
    }
    EXPECT_EQ(released, 0);
  }
  // The page goes with the last value that held a slice of it, once.
  EXPECT_EQ(released, 1);
}

TEST(Table, RowsOutsideTheTableAreRefusedAndNotificationsGoOn) {
  TlxTable table;
  table.AddField("A");
  table.AppendRecord();
  table.FieldAt("A", 0)->SetAsText("keep");
  const QByteArray before = Save(table);
  EXPECT_FALSE(table.DeleteRecord(1));
  // With one record, row 2 would leave a gap before the new record, so it is refused.
  EXPECT_FALSE(table.InsertRecord(2));
  EXPECT_FALSE(table.ExchangeRecords(0, 3));
  EXPECT_EQ(Save(table), before);

  // A refused call must not leave reports switched off, so a change made afterwards still has to
  // reach the listener.
  Counter counter;
  table.SetOnChange(counter.Event());
  table.FieldAt("A", 0)->SetAsText("changed");
  EXPECT_GT(counter.Calls, 0);
}

TEST(RecordStream, WritesTheDocumentedBytes) {
  TlxTable table;
  table.AddField("A");
  table.AddField("B");
  table.AppendRecord();
  table.FieldAt("A", 0)->SetAsInteger(60);
  EXPECT_EQ(Save(table).toHex(' '), Hex("DBDB0100 00000000 02000000 01000000 41 01000000 42"
                                        "01000000 01053C000000"
                                        "01000000 0000")
                                        .toHex(' '));
  EXPECT_FALSE(table.Modified());
}

TEST(RecordStream, RoundTripKeepsTypesKindsAndNestedTables) {
  TlxTable table;
  table.TableName = "config";
  for (const char* name : {"Int", "Text", "Lines", "Nested", "Zero", "Stream"}) table.AddField(name);
  table.AppendRecord();
  table.AppendRecord();
  table.FieldAt("Int", 0)->SetAsInteger(-7);
  table.FieldAt("Text", 0)->SetAsText("0");
  // The s suffix makes a std::string of the full length; a plain literal would end at the zero
  // byte.
  table.FieldAt("Text", 1)->SetAsText("with\0zero"s);
  table.FieldAt("Lines", 0)->AsStrings() = {"a", "", "c"};
  TlxTable& inner = table.FieldAt("Nested", 0)->AsTable();
  inner.AddField("X");
  inner.AppendRecord();
  inner.FieldAt("X", 0)->AsTable().AddField("Deeper");
  // Set to 7 first so that the zero is a real change and leaves the empty value with kind 5.
  table.FieldAt("Zero", 0)->SetAsInteger(7);
  table.FieldAt("Zero", 0)->SetAsInteger(0);
  table.FieldAt("Stream", 0)->SetDataType(dtStream);

  const QByteArray bytes = Save(table);
  TlxTable copy;
  ASSERT_TRUE(Load(copy, bytes));
  EXPECT_EQ(Save(copy), bytes);
  // Equal bytes alone would not reveal something that saving leaves out both times, so single
  // values are checked as well.
  EXPECT_EQ(copy.TableName, "config");
  EXPECT_EQ(copy.FieldAt("Int", 0)->DataType(), dtInteger);
  EXPECT_EQ(copy.FieldAt("Text", 0)->DataType(), dtString);
  EXPECT_EQ(copy.FieldAt("Text", 1)->GetAsText(), "with\0zero"s);
  EXPECT_EQ(copy.FieldAt("Nested", 0)->AsTable().FieldAt("X", 0)->AsTable().FieldName(0), "Deeper");
  EXPECT_EQ(copy.FieldAt("Zero", 0)->ValueKind(), 5);
  EXPECT_FALSE(copy.Modified());
}

TEST(RecordStream, AStreamWithoutTheMagicNumberIsNotRead) {
  TlxTable table;
  table.AddField("Keep");
  table.AppendRecord();
  Counter counter;
  table.SetOnChange(counter.Event());
  EXPECT_FALSE(Load(table, Hex("DBDB0200 00000000 00000000")));
  EXPECT_EQ(table.FieldCount(), 1);
  EXPECT_EQ(table.RecordCount(), 1);
  // A stream with another magic number keeps the contents but clears Modified and reports once,
  // unlike the broken streams of the next test, which change and report nothing.
  EXPECT_FALSE(table.Modified());
  EXPECT_EQ(counter.Calls, 1);
}

TEST(RecordStream, BrokenStreamsLeaveTheTableAsItWas) {
  TlxTable source;
  source.AddField("A");
  source.AddField("B");
  source.AppendRecord();
  source.FieldAt("A", 0)->SetAsText("text");
  source.FieldAt("B", 0)->AsStrings() = {"x"};
  const QByteArray whole = Save(source);

  std::vector<std::pair<std::string, QByteArray>> broken;
  // Begins at 4 so that the magic number is whole and each shorter stream fails later, from the
  // name length up to the last byte.
  for (int cut = 4; cut < whole.size(); ++cut) broken.emplace_back("cut at " + std::to_string(cut), whole.left(cut));
  // FFFFFF7F is 2147483647 in little-endian order, far more than the stream holds; the same number
  // is used below for counts of fields, rows and lines and for a text length.
  broken.emplace_back("huge name length", Hex("DBDB0100 FFFFFF7F"));
  broken.emplace_back("negative field count", Hex("DBDB0100 00000000 FFFFFFFF"));
  broken.emplace_back("huge field count", Hex("DBDB0100 00000000 FFFFFF7F 01000000 41"));
  broken.emplace_back("huge row count", Hex("DBDB0100 00000000 01000000 01000000 41 FFFFFF7F 0000"));
  broken.emplace_back("huge text length", Hex("DBDB0100 00000000 01000000 01000000 41 01000000 0208 FFFFFF7F 41"));
  broken.emplace_back("huge line count", Hex("DBDB0100 00000000 01000000 01000000 41 01000000 0309 FFFFFF7F"));
  broken.emplace_back("unknown type", Hex("DBDB0100 00000000 01000000 01000000 41 01000000 0600"));
  // The names are 41 and 61, "A" and "a", which are one name when case is ignored.
  broken.emplace_back("repeated name", Hex("DBDB0100 00000000 02000000 01000000 41 01000000 61 00000000 00000000"));
  // The first column has one row and the second none, so they cannot form records.
  broken.emplace_back("columns of unequal length",
                      Hex("DBDB0100 00000000 02000000 01000000 41 01000000 42 01000000 0000 00000000"));
  QByteArray deep;
  // Each round opens a table with one column and one row whose value is again a table, so the
  // nesting goes 200 deep and no level is ever completed.
  for (int i = 0; i < 200; ++i) deep += Hex("DBDB0100 00000000 01000000 01000000 41 01000000 050B");
  broken.emplace_back("nesting without end", deep);

  for (const auto& [what, bytes] : broken) {
    TlxTable table;
    table.AddField("Old");
    table.AppendRecord();
    table.FieldAt("Old", 0)->SetAsText("kept");
    Counter counter;
    table.SetOnChange(counter.Event());
    const QByteArray before = Save(table);
    // Save has just cleared the flag, so it is set again to show that a failed load leaves it
    // alone; the counter is reset last for the same reason.
    table.SetModified(true);
    counter.Calls = 0;
    EXPECT_FALSE(Load(table, bytes)) << what;
    EXPECT_TRUE(table.Modified()) << what;
    EXPECT_EQ(counter.Calls, 0) << what;
    // Compared last, because saving clears the flag checked above.
    EXPECT_EQ(Save(table), before) << what;
  }
}

TEST(RecordStream, ReadingStopsRightAfterTheTable) {
  TlxTable table;
  table.AddField("A");
  // Reading may take no byte beyond the table, since a nested table is followed in the same stream
  // by the rest of the outer one.
  QByteArray bytes = Save(table) + "tail";
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TlxTable copy;
  ASSERT_TRUE(copy.LoadFromStream(buffer));
  EXPECT_EQ(buffer.readAll(), "tail");
}

TEST(RecordStream, WriteErrorsAreReportedAndKeepModified) {
  TlxTable table;
  table.AddField("Text");
  table.AppendRecord();
  table.FieldAt("Text", 0)->SetAsText(std::string(100000, 'x'));
  // All three limits are below the 100000 bytes of the text alone, so the table cannot be written
  // in full; Modified must stay set, as the changes are still unsaved.
  for (qint64 accepted : {0, 10, 99999}) {
    FailDevice device(accepted);
    device.open(QIODevice::WriteOnly);
    table.SetModified(true);
    EXPECT_FALSE(table.SaveToStream(device)) << accepted;
    EXPECT_TRUE(table.Modified()) << accepted;
  }
}

TEST(RecordStream, ProgressRunsPerColumnToOneHundred) {
  TlxTable table;
  table.AddField("A");
  table.AddField("B");
  for (int i = 0; i < 4; ++i) table.AppendRecord();
  std::vector<int> percents;
  table.OnSaveProgress = {
      [](void* context, void*, int percent) { static_cast<std::vector<int>*>(context)->push_back(percent); },
      &percents};
  Save(table);
  EXPECT_EQ(percents, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100}));
}

TEST(RecordStream, AColumnReadFromAStreamKeepsItsNestedTablesReportingToItAndShowsProgress) {
  TlxFields source;
  source.AddValue();
  source.AddValue();
  TlxTable& nested = source.ValueAt(0)->AsTable();
  nested.AddField("X");
  nested.AppendRecord();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.SaveToStream(buffer));
  }

  TlxFields column;
  Counter counter;
  column.SetOnChange(counter.Event());
  std::vector<std::pair<void*, int>> progress;
  column.OnLoadProgress = {[](void* context, void* sender, int percent) {
                             static_cast<std::vector<std::pair<void*, int>>*>(context)->emplace_back(sender, percent);
                           },
                           &progress};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  ASSERT_TRUE(column.LoadFromStream(buffer));
  // Two values give 50 and 100, and the sender is the column being loaded itself.
  EXPECT_EQ(progress, (std::vector<std::pair<void*, int>>{{&column, 50}, {&column, 100}}));
  // Loading may have reported changes already, so only the difference from here on counts.
  const int before = counter.Calls;
  // The change inside the nested table reaches this column, not the column it was read into.
  column.ValueAt(0)->AsTable().FieldAt("X", 0)->SetAsText("changed");
  EXPECT_EQ(counter.Calls, before + 1);
}

TEST(Table, FieldNamesThatAreNotUtf8AreComparedAsBytes) {
  TlxTable table;
  table.AddField("caf\xE9");
  table.AddField("caf\xE8");
  table.AddField("CAF\xE9");  // the same Latin-1 name in other ASCII case
  table.AddField("Caf\xC3\xA9");
  table.AddField("CAF\xC3\x89");  // the same UTF-8 name in other case
  // Five names make three columns: E9 and E8 stay apart as bytes, "CAF" matches "caf" by its ASCII
  // letters even where the name is not UTF-8, and the two UTF-8 spellings differ only in case.
  EXPECT_EQ(table.FieldCount(), 3);
  table.AppendRecord();
  table.FieldAt("caf\xE9", 0)->SetAsText("e-acute");
  table.FieldAt("caf\xE8", 0)->SetAsText("e-grave");
  EXPECT_EQ(table.FieldAt("caf\xE8", 0)->GetAsText(), "e-grave");
  EXPECT_EQ(table.FieldAt("Caf\xE9", 0)->GetAsText(), "e-acute");

  TlxTable copy;
  EXPECT_TRUE(Load(copy, Save(table)));
  // Loading refuses a stream with a repeated name, so it must tell E9 from E8 just as AddField
  // does.
  EXPECT_EQ(copy.FieldCount(), 3);
  EXPECT_EQ(copy.FieldAt("caf\xE8", 0)->GetAsText(), "e-grave");
}
