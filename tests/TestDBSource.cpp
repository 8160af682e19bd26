// The data holder and the data source: cursor, defaults, refresh passes and bindings.
#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

// A non-windowed refresh target that notes each refresh.
class Probe : public TlxDBComponent {
 public:
  using TlxDBComponent::TlxDBComponent;
  void DBRefresh() override { ++Refreshes; }
  int Refreshes = 0;
};

// The holder and the source are made with the same owner, and SetUp joins them before each test
// body runs. Objects a test puts on its stack, such as a Probe, go before the fixture's members
// do.
struct SourceFixture : ::testing::Test {
  QObject owner;
  TlxDBData* data = new TlxDBData(&owner);
  TlxDBSource* source = new TlxDBSource(&owner);
  int changes = 0;

  void SetUp() override {
    source->SetDBData(data);
    // Appends and writes count here even with no control registered, so a test that checks exact
    // counts sets changes back to 0 after its setup.
    source->OnChange = [this](QObject*) { ++changes; };
  }
  // The field is added on the holder, but the records go through the source so that its cursor
  // follows them: after Fill(2) it stands on record 1. Fill(0) leaves a table with the field
  // Title, no records and the cursor at -1.
  void Fill(int records) {
    data->AddField("Title");
    for (int i = 0; i < records; ++i) source->Append();
  }
};

// Gives the holder's stream form, which the tests feed back through LoadFromStream or SetBinData,
// or compare byte for byte with what a source saves.
QByteArray SaveHolder(TlxDBData& holder) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  holder.SaveToStream(buffer);
  return bytes;
}

}  // namespace

TEST_F(SourceFixture, CursorStaysWithinTheRecords) {
  EXPECT_EQ(source->RecNo(), -1);
  // Without records there is no valid position, so the cursor stays at -1 whatever number is asked
  // for.
  source->SetRecNo(3);
  EXPECT_EQ(source->RecNo(), -1);
  Fill(3);
  // Positions are clamped, not refused: with three records 99 becomes 2, and -5 below becomes 0.
  source->SetRecNo(99);
  EXPECT_EQ(source->RecNo(), 2);
  source->Next();
  EXPECT_EQ(source->RecNo(), 2);
  source->SetRecNo(-5);
  EXPECT_EQ(source->RecNo(), 0);
  source->Prior();
  EXPECT_EQ(source->RecNo(), 0);

  source->Last();
  // Deleting the last record leaves the cursor past the end, so it steps back from 2 to 1. Two
  // more deletes empty the table and bring it to -1.
  source->Delete();
  EXPECT_EQ(source->RecordCount(), 2);
  EXPECT_EQ(source->RecNo(), 1);
  source->Delete();
  source->Delete();
  EXPECT_EQ(source->RecNo(), -1);
  source->Delete();  // nothing left to delete
  EXPECT_EQ(source->RecordCount(), 0);
}

TEST_F(SourceFixture, AppendWritesDefaultsAsTheStoreHoldsThem) {
  source->DBFields() = {{"Datafile", "/index.html"}, {"FTPTimeout", "60"}, {"Empty", ""}};
  // Loaded creates the defined fields in the holder, which has none here because Fill was not
  // called. DBFields therefore has to be set first. The field with an empty default counts as
  // well, which makes three.
  source->Loaded();
  EXPECT_EQ(data->FieldCount(), 3);
  source->Append();
  EXPECT_EQ(source->GetValue("Datafile"), "/index.html");
  // The default is given as the text "60", yet the field becomes an integer one, and the value
  // reads back as a number.
  EXPECT_EQ(source->FieldByName("FTPTimeout")->DataType(), dtInteger);
  EXPECT_EQ(source->GetInteger("FTPTimeout"), 60);
}

TEST_F(SourceFixture, InsertPutsTheNewRecordAtTheCursor) {
  Fill(0);
  // With no record to insert before, Insert still makes one, so the SetValue that follows has a
  // record to write to.
  source->Insert();
  EXPECT_EQ(source->RecordCount(), 1);
  source->SetValue("Title", "old");
  // The new blank record takes position 0 and pushes "old" to 1. The cursor keeps its number and
  // so now stands on the new record.
  source->Insert();
  EXPECT_EQ(source->RecNo(), 0);
  EXPECT_EQ(source->GetValueAt(0, "Title"), "");
  EXPECT_EQ(source->GetValueAt(1, "Title"), "old");
}

// A batch appended through the source: the defaults where a record has no text, the cursor on
// its first record, one refresh and the new rows noted for a list of every record.
TEST_F(SourceFixture, ABatchTakesTheDefaultsAndRefreshesOnce) {
  source->DBFields() = {{"Title", "untitled"}, {"Count", "5"}, {"Text", ""}};
  source->Loaded();
  // One record goes in beforehand so that the batch starts at record 1. A result of 0 could not be
  // told from a cursor that had not moved.
  source->Append();
  Probe probe(&owner);
  source->RegisterControl(&probe, "");
  changes = 0;
  // Count is left out of the batch's columns, so each new record must get its default of 5.
  TlxRecordBatch batch({TlxColumnOf(*data, "Title"), TlxColumnOf(*data, "Text")});
  // A null pointer means that Set is not called, which differs from setting an empty text: the
  // second record's Title becomes "untitled", while the third keeps "".
  const std::vector<std::vector<const char*>> texts = {{"first", "a"}, {nullptr, "b"}, {"", nullptr}};
  for (const auto& record : texts) {
    batch.Add();
    for (std::size_t field = 0; field < record.size(); ++field)
      if (record[field]) batch.Set(field, record[field]);
  }
  EXPECT_EQ(source->AppendRecords(batch), 1);
  EXPECT_EQ(source->RecNo(), 1);
  EXPECT_EQ(probe.Refreshes, 1);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(source->RecordCount(), 4);
  const std::vector<std::vector<std::string>> expected = {{"first", "a", "5"}, {"untitled", "b", "5"}, {"", "", "5"}};
  // Row 0 of the expected texts is record 1 of the table, after the record appended beforehand.
  // The nested choice turns the field name into its column in the expected row.
  for (int row = 0; row < 3; ++row)
    for (const std::string_view field : {"Title", "Text", "Count"})
      EXPECT_EQ(source->GetValueAt(row + 1, field), expected[static_cast<std::size_t>(row)][field == "Title"  ? 0
                                                                                            : field == "Text" ? 1
                                                                                                              : 2])
          << row << " " << field;

  // The hold keeps the pass from running, since a pass that has shown the changes would drop the
  // notes that ChangesSince is asked for. The table has four records by now, so the new ones are
  // 4, 5 and 6.
  TlxControlsDisabled hold(*source);
  std::vector<TlxRecordChange> noted;
  const std::uint64_t before = source->ChangeSerial();
  source->AppendRecords(batch);
  ASSERT_TRUE(source->ChangesSince(before, noted));
  using Change = TlxRecordChange;
  EXPECT_EQ(noted, (std::vector<Change>{{Change::Inserted, 4}, {Change::Inserted, 5}, {Change::Inserted, 6}}));
  // A batch that has a column but no records appends nothing and answers -1 instead of a record
  // number.
  EXPECT_EQ(source->AppendRecords(TlxRecordBatch({0})), -1);
}

TEST_F(SourceFixture, RefreshPassesMatchFieldNamesExactly) {
  Fill(1);
  Probe title(&owner), any(&owner), text(&owner), lower(&owner);
  source->RegisterControl(&title, "Title");
  source->RegisterControl(&any, "");
  source->RegisterControl(&text, "Text");
  // This name differs from the field's in case alone. It is passed over when Title is refreshed,
  // while the empty name goes along with the pass for a field.
  source->RegisterControl(&lower, "title");
  source->RefreshField("Title");
  EXPECT_EQ(title.Refreshes, 1);
  EXPECT_EQ(any.Refreshes, 1);
  EXPECT_EQ(text.Refreshes, 0);
  EXPECT_EQ(lower.Refreshes, 0);
  source->RefreshControls();
  EXPECT_EQ(text.Refreshes, 1);
  EXPECT_EQ(lower.Refreshes, 1);
}

TEST_F(SourceFixture, NavigationNotifiesOnlyWithRegisteredControls) {
  Fill(2);
  changes = 0;
  // The cursor already stands on the last record after Fill, and with no control registered moving
  // it gives no notice. The write below gives one all the same.
  source->Next();
  source->Next();
  EXPECT_EQ(changes, 0);
  source->SetValue("Title", "x");
  EXPECT_EQ(changes, 1);

  Probe probe(&owner);
  source->RegisterControl(&probe, "");
  changes = 0;
  source->Next();  // already on the last record: still refreshed
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(probe.Refreshes, 1);
}

TEST_F(SourceFixture, ObjectsWithoutRefreshGoToOnUpdateField) {
  Fill(1);
  QObject plain;
  std::vector<QObject*> updated;
  source->OnUpdateField = [&updated](QObject* sender) { updated.push_back(sender); };
  source->RegisterControl(&plain, "Title");
  source->RegisterControl(&plain, "Title");
  // Registrations are counted one by one: two less one leaves one, so the pass reports the object
  // once.
  source->UnregisterControl(&plain);
  source->RefreshControls();
  EXPECT_EQ(updated, std::vector<QObject*>{&plain});
}

TEST_F(SourceFixture, APassStartedDuringAPassIsDropped) {
  Fill(1);
  class Writer : public TlxDBComponent {
   public:
    Writer(QObject* owner, TlxDBSource* source) : TlxDBComponent(owner), Source(source) {}
    void DBRefresh() override {
      ++Refreshes;
      // This write would start a pass of its own, which would call DBRefresh again without end.
      // The inner pass is dropped, but the value written is kept.
      Source->SetValue("Title", "written while refreshing");
    }
    TlxDBSource* Source;
    int Refreshes = 0;
  } writer(&owner, source);
  source->RegisterControl(&writer, "");
  source->RefreshControls();
  EXPECT_EQ(writer.Refreshes, 1);
  EXPECT_EQ(source->GetValue("Title"), "written while refreshing");
}

TEST_F(SourceFixture, ARecordPastTheEndReadsTheLast) {
  Fill(1);
  source->SetValue("Title", "only");
  EXPECT_EQ(source->GetValueAt(1, "Title"), "only");
  EXPECT_EQ(source->GetValueAt(0, "Missing"), "");
}

TEST_F(SourceFixture, LoadingAddsMissingDefinedFieldsWithDefaults) {
  TlxDBData stored;
  stored.AddField("Host");
  stored.AppendRecord();
  stored.AppendRecord();
  // Mind the argument order: the holder takes the field name before the record, while the source's
  // SetValueAt and GetValueAt take the record first.
  stored.SetValueAt("Host", 0, "example.org");
  QByteArray bytes = SaveHolder(stored);

  // Host is already stored, so its default must not replace example.org, although the name is
  // written in another case. Port is missing from the stored table and is filled with 21 in both
  // loaded records.
  source->DBFields() = {{"host", "default.org"}, {"Port", "21"}};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_TRUE(source->LoadFromStream(buffer));
  EXPECT_EQ(source->RecNo(), 0);
  EXPECT_EQ(source->GetValueAt(0, "Host"), "example.org");
  EXPECT_EQ(source->GetIntegerAt(0, "Port"), 21);
  EXPECT_EQ(source->GetIntegerAt(1, "Port"), 21);
}

TEST_F(SourceFixture, LoadingNoRecordsKeepsTheCursorAndABrokenStreamKeepsTheTable) {
  Fill(0);
  TlxDBData emptyTable;
  emptyTable.AddField("Title");
  QByteArray bytes = SaveHolder(emptyTable);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  source->LoadFromStream(buffer);
  EXPECT_EQ(source->RecNo(), -1);

  source->Append();
  source->SetValue("Title", "kept");
  QByteArray junk("not a record stream");
  QBuffer junkBuffer(&junk);
  junkBuffer.open(QIODevice::ReadOnly);
  // A failed load answers false and leaves the current records in place, so a caller can go on
  // with the old table.
  EXPECT_FALSE(source->LoadFromStream(junkBuffer));
  EXPECT_EQ(source->GetValueAt(0, "Title"), "kept");
}

TEST_F(SourceFixture, ADestroyedHolderIsDropped) {
  Fill(1);
  delete data;
  EXPECT_EQ(source->DBData(), nullptr);
  EXPECT_EQ(source->RecordCount(), 0);
  // With its holder gone the source still accepts calls: writes go nowhere, reads give an empty
  // text and Append answers -1.
  source->SetValue("Title", "nowhere");
  EXPECT_EQ(source->GetValue("Title"), "");
  EXPECT_EQ(source->Append(), -1);
}

TEST(Source, AHolderOutlivingItsSourceCallsNobody) {
  TlxDBData holder;
  holder.AddField("A");
  int changes = 0;
  {
    TlxDBSource source;
    source.SetDBData(&holder);
    source.OnChange = [&changes](QObject*) { ++changes; };
    holder.AppendRecord();
  }
  // The single change counted below comes from the append made while the source lived. This write
  // must still reach the table, but no longer the destroyed source.
  holder.SetValueAt("A", 0, "after");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(holder.GetValueAt("A", 0), "after");
}

TEST(Source, SwitchingHoldersMovesTheListener) {
  TlxDBData first, second;
  first.AddField("A");
  second.AddField("A");
  TlxDBSource source;
  int changes = 0;
  source.OnChange = [&changes](QObject*) { ++changes; };
  source.SetDBData(&first);
  // Setting a holder gives no notice by itself here, as changes is still 0 after both calls and an
  // append to the first holder.
  source.SetDBData(&second);
  first.AppendRecord();
  EXPECT_EQ(changes, 0);
  second.AppendRecord();
  EXPECT_EQ(changes, 1);
}

TEST_F(SourceFixture, DisabledControlsRefreshOnceAtTheEnd) {
  Fill(0);
  Probe probe(&owner);
  source->RegisterControl(&probe, "");
  changes = 0;
  {
    // The inner block ends the hold before the counts are checked. The 100 appends and 100 writes
    // reach the table at once, but their notices are merged into a single pass when hold is
    // destroyed.
    TlxControlsDisabled hold(*source);
    for (int i = 0; i < 100; ++i) {
      source->Append();
      source->SetValue("Title", "item " + std::to_string(i));
    }
    EXPECT_EQ(probe.Refreshes, 0);
    EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(probe.Refreshes, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(source->RecordCount(), 100);
}

// What a list of every record learns from its source: which records were written, inserted or
// deleted, or that the holder changed behind the source's back, until a pass has shown it.
TEST_F(SourceFixture, NotesWhichRecordsChangedUntilAPassHasShownThem) {
  Fill(3);
  EXPECT_EQ(source->ChangeSerial(), 0u);  // no control follows the records yet
  Probe probe(&owner);
  source->RegisterControl(&probe, "");
  // The serial marks what the control has been shown so far; ChangesSince answers with the changes
  // noted after it.
  const std::uint64_t shown = source->ChangeSerial();
  using Change = TlxRecordChange;
  std::vector<Change> changes;
  {
    TlxControlsDisabled hold(*source);
    source->SetValueAt(0, "Title", "first");
    source->SetValueAt(0, "Title", "again");         // the same record once
    source->SetValueAt(9, "Title", "past the end");  // reaches the last record
    source->SetRecNo(1);
    source->Insert();
    source->SetValue("Title", "new");  // filled with its row anyway
    source->SetRecNo(0);
    source->Delete();
    data->SetValueAt("Title", 1, "behind");
    data->SetValueAt("Title", 2, "behind");
    ASSERT_TRUE(source->ChangesSince(shown, changes));
    // Each number is the record's position at the time of its change, so a reader must apply the
    // notes in order. The record written at 2 moves to 3 with the insert at 1, and back to 2 with
    // the delete at 0. The two direct writes to the holder come as one Unknown without a position.
    EXPECT_EQ(changes, (std::vector<Change>{{Change::Written, 0},
                                            {Change::Written, 2},
                                            {Change::Inserted, 1},
                                            {Change::Deleted, 0},
                                            {Change::Unknown, -1}}));
    EXPECT_EQ(probe.Refreshes, 0);
  }
  // The pass at the end of the hold has shown them.
  EXPECT_EQ(probe.Refreshes, 1);
  // The pass has dropped the older notes, so an old serial is answered with false, which tells a
  // reader to take all records anew. The current serial is still covered, with an empty list.
  EXPECT_FALSE(source->ChangesSince(shown, changes));
  EXPECT_TRUE(source->ChangesSince(source->ChangeSerial(), changes));
  EXPECT_TRUE(changes.empty());
}

TEST_F(SourceFixture, ANewSetOfRecordsOrALongRunOfChangesComesAsOneReplaced) {
  Probe probe(&owner);
  source->RegisterControl(&probe, "");
  Fill(2);
  TlxDBData other;
  const QByteArray saved = SaveHolder(*data);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"a long run",
       [&] {
         // Switching between records 0 and 1 means that no write repeats the record just before
         // it, so the run cannot shrink to a single note.
         for (int i = 0; i < 300; ++i) source->SetValueAt(i % 2, "Title", std::to_string(i));
       }},
      {"a new field", [&] { source->AddField("Url"); }},
      {"another holder", [&] { source->SetDBData(&other); }},
      {"load",
       [&] {
         QByteArray bytes = saved;
         QBuffer buffer(&bytes);
         buffer.open(QIODevice::ReadOnly);
         source->LoadFromStream(buffer);
       }},
      {"clear", [&] { source->Clear(); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    source->SetDBData(data);
    // This pass must come before the hold and before the serial is taken, so that switching back
    // to data is not counted with the case's own change.
    source->RefreshControls();  // shows what came before
    TlxControlsDisabled hold(*source);
    const std::uint64_t shown = source->ChangeSerial();
    change();
    std::vector<TlxRecordChange> changes;
    const bool covered = source->ChangesSince(shown, changes);
    // Either answer makes a list start over: the notes no longer reach back to the serial, or they
    // hold a single Replaced.
    EXPECT_TRUE(!covered || changes == std::vector<TlxRecordChange>{{TlxRecordChange::Replaced}});
  }
}

TEST(Holder, LoadedReadsFormContentsAndReportsProgress) {
  TlxDBData stored;
  stored.AddField("A");
  stored.AppendRecord();
  stored.SetValueAt("A", 0, "from the form");
  const QByteArray bytes = SaveHolder(stored);

  TlxDBData holder;
  // The bytes are merely kept at first, which Data shows as "(data)". Loaded reads them into the
  // table and lets them go.
  holder.SetBinData(bytes);
  EXPECT_EQ(holder.Data(), "(data)");
  holder.Loaded();
  EXPECT_EQ(holder.Data(), "(no data)");
  EXPECT_EQ(holder.GetValueAt("A", 0), "from the form");

  TlxDBSource source;
  source.SetDBData(&holder);
  std::vector<int> percents;
  source.OnSave = [&percents](void*, int percent) { percents.push_back(percent); };
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(source.SaveToStream(buffer));
  EXPECT_EQ(percents, std::vector<int>{100});
  // Saving what was loaded must give the same bytes again, so a form's contents survive the round
  // trip unchanged.
  EXPECT_EQ(out, bytes);
}
