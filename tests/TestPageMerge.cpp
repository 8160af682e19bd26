// The three-way merge of a page's records: the user's changes since Connect applied to the page
// as the server now holds it, case by case.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageMerge.h"

namespace {

// "a=1" is a record with the anchor a and the text 1; "=1" one without an anchor.
std::vector<MergeRecord> Records(const std::vector<std::string>& written) {
  std::vector<MergeRecord> records;
  for (const std::string& one : written) {
    // Only the first equals sign splits, so "=1" gives an empty anchor and the text "1". An entry
    // needs its equals sign: without one, npos + 1 wraps to 0 and the whole entry lands in both
    // fields.
    const std::size_t equals = one.find('=');
    records.push_back({one.substr(0, equals), one.substr(equals + 1)});
  }
  return records;
}

// Turns records back into the notation that Records reads, joined by single blanks, so a whole
// merge result compares as one string. An empty page gives an empty string. It reads fields 0 and
// 1, so each record needs at least two.
std::string Written(const std::vector<MergeRecord>& records) {
  std::string text;
  for (const MergeRecord& record : records) text += (text.empty() ? "" : " ") + record[0] + "=" + record[1];
  return text;
}

struct Case {
  const char* What;
  std::vector<std::string> Base, Mine, Theirs;
  std::string KeepingMine;    // the merged records with every conflict resolved for the user
  std::string KeepingTheirs;  // ... and for the server
  // Counts the user's changes that went in without a conflict. The server's own changes add
  // nothing, nor does a change both sides made alike.
  int Merged;
  int Conflicts;
};

// Each row gives Base, Mine and Theirs, then the two results and the two counts. Where no conflict
// arises both results are the same text. A record the user left alone follows the server, even
// into deletion: with the server's page emptied, only the user's new n=7 remains. A record that
// only the server has stays: c=3 survives the user emptying the page. An anchor replaced by
// another counts 2, one deletion and one addition. A user's addition goes behind the record it
// followed, so n=7 comes after a=1 and before the server's m=8.
const Case kCases[] = {
    {"only the server changed", {"a=1", "b=2"}, {"a=1", "b=2"}, {"a=1", "b=3"}, "a=1 b=3", "a=1 b=3", 0, 0},
    {"each side changed another item", {"a=1", "b=2"}, {"a=9", "b=2"}, {"a=1", "b=3"}, "a=9 b=3", "a=9 b=3", 1, 0},
    {"the user deleted an item",
     {"a=1", "b=2", "c=3"},
     {"a=1", "c=3"},
     {"a=1", "b=2", "c=4", "d=5"},
     "a=1 c=4 d=5",
     "a=1 c=4 d=5",
     1,
     0},
    {"both added items at the end", {"a=1"}, {"a=1", "n=7"}, {"a=1", "m=8"}, "a=1 n=7 m=8", "a=1 n=7 m=8", 1, 0},
    {"the user added an item in the middle",
     {"a=1", "b=2"},
     {"a=1", "n=7", "b=2"},
     {"z=0", "a=1", "b=2"},
     "z=0 a=1 n=7 b=2",
     "z=0 a=1 n=7 b=2",
     1,
     0},
    {"an item changed on both sides", {"a=1", "b=2"}, {"a=9", "b=2"}, {"a=8", "b=2"}, "a=9 b=2", "a=8 b=2", 0, 1},
    {"an item changed alike on both sides", {"a=1"}, {"a=9"}, {"a=9"}, "a=9", "a=9", 0, 0},
    {"changed here, deleted there", {"a=1", "b=2"}, {"a=1", "b=9"}, {"a=1"}, "a=1 b=9", "a=1", 0, 1},
    {"deleted here, changed there", {"a=1", "b=2"}, {"a=1"}, {"a=1", "b=8"}, "a=1", "a=1 b=8", 0, 1},
    {"deleted on both sides", {"a=1", "b=2"}, {"a=1"}, {"a=1"}, "a=1", "a=1", 0, 0},
    {"the same item added on both sides", {"a=1"}, {"a=1", "n=7"}, {"a=1", "n=7"}, "a=1 n=7", "a=1 n=7", 0, 0},
    {"one anchor added with two texts", {"a=1"}, {"a=1", "n=7"}, {"a=1", "n=8"}, "a=1 n=7", "a=1 n=8", 0, 1},
    {"a new anchor makes another item", {"a=1", "b=2"}, {"a=1", "c=2"}, {"a=1", "b=2"}, "a=1 c=2", "a=1 c=2", 2, 0},
    {"items without an anchor changed on each side",
     {"=x", "=y", "=z"},
     {"=x2", "=y", "=z"},
     {"=x", "=y", "=z2"},
     "=x2 =y =z2",
     "=x2 =y =z2",
     1,
     0},
    {"an item without an anchor deleted",
     {"=x", "=y", "=z"},
     {"=x", "=z"},
     {"=w", "=x", "=y", "=z"},
     "=w =x =z",
     "=w =x =z",
     1,
     0},
    {"an item without an anchor changed on both sides",
     {"=x", "=y"},
     {"=x", "=y1"},
     {"=x", "=y2"},
     "=x =y1",
     "=x =y2",
     0,
     1},
    {"two equal items, the second changed",
     {"=x", "=x"},
     {"=x", "=x2"},
     {"=x", "=x", "=q"},
     "=x =x2 =q",
     "=x =x2 =q",
     1,
     0},
    {"the server emptied the page", {"a=1", "b=2"}, {"a=1", "b=2", "n=7"}, {}, "n=7", "n=7", 1, 0},
    {"the user emptied the page", {"a=1", "b=2"}, {}, {"a=1", "b=2", "c=3"}, "c=3", "c=3", 2, 0},
};

// The parameterized tests run as the suite Cases/Merging, so the plain TESTs named Merging further
// down are a suite of their own; GoogleTest refuses two fixture classes within one suite.
class Merging : public ::testing::TestWithParam<Case> {};

TEST_P(Merging, AppliesTheUsersChangesToTheServersRecords) {
  const Case& c = GetParam();
  // The last argument is the index of the anchor field, here 0, the part before the equals sign.
  const PageMerge merge(Records(c.Base), Records(c.Mine), Records(c.Theirs), 0);
  EXPECT_EQ(merge.Merged(), c.Merged);
  ASSERT_EQ(static_cast<int>(merge.Conflicts().size()), c.Conflicts);
  // Records takes one side for each conflict, in the order of Conflicts(). The same merge is asked
  // twice, so the first answer must not influence the second.
  const std::size_t n = merge.Conflicts().size();
  EXPECT_EQ(Written(merge.Records(std::vector<PageMerge::Side>(n, PageMerge::KeepMine))), c.KeepingMine);
  EXPECT_EQ(Written(merge.Records(std::vector<PageMerge::Side>(n, PageMerge::KeepTheirs))), c.KeepingTheirs);
}

INSTANTIATE_TEST_SUITE_P(Cases, Merging, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // GoogleTest accepts only letters, digits and underscores here, and each name once: "changed
  // here, deleted there" becomes changed_here__deleted_there. Two cases that differ only in
  // punctuation would collide. The cast matters because isalnum is undefined for negative values.
  for (const char c : std::string(info.param.What)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST(Merging, RecordsWithoutAnAnchorFieldMatchByTheirWholeText) {
  // Links: title and address; the user changed one link, the server added one before it.
  const std::vector<MergeRecord> base{{"Club", "a.org"}, {"Shop", "b.org"}};
  // With -1 no field is an anchor. The server's new link moves Shop from index 1 to index 2, so
  // matching by position would put the user's new address on the wrong link.
  const PageMerge merge(base, {{"Club", "a.org"}, {"Shop", "shop.b.org"}},
                        {{"New", "n.org"}, {"Club", "a.org"}, {"Shop", "b.org"}}, -1);
  EXPECT_TRUE(merge.Conflicts().empty());
  EXPECT_EQ(merge.Records({}), (std::vector<MergeRecord>{{"New", "n.org"}, {"Club", "a.org"}, {"Shop", "shop.b.org"}}));
  EXPECT_EQ(MergeSummary(merge, "link", "links"), "1 link merged, 0 conflicts");
}

TEST(Merging, EachConflictTakesTheSideChosenForIt) {
  // Both records changed on both sides, which gives two conflicts in page order and nothing
  // merged.
  const PageMerge merge(Records({"a=1", "b=2"}), Records({"a=9", "b=9"}), Records({"a=8", "b=8"}), 0);
  ASSERT_EQ(merge.Conflicts().size(), 2u);
  EXPECT_EQ(*merge.Conflicts()[0].Mine, (MergeRecord{"a", "9"}));
  EXPECT_EQ(*merge.Conflicts()[0].Theirs, (MergeRecord{"a", "8"}));
  // The first choice belongs to a and takes the server's 8, the second to b and takes the user's
  // 9.
  EXPECT_EQ(Written(merge.Records({PageMerge::KeepTheirs, PageMerge::KeepMine})), "a=8 b=9");
  EXPECT_EQ(MergeSummary(merge, "item", "items"), "0 items merged, 2 conflicts");
}

// "Keep both": one item with every change of both sides, both texts where both changed one.
TEST(KeepingBoth, PutsBothTextsIntoTheItemYoursFirst) {
  const std::vector<std::string> news{"Date", "Time", "Title", "Name", "Text", "Subline"};
  const MergeRecord base{"2026/12/15", "14:07", "New season", "202612151214", "Bring your own oars.", "<I>- Anna</I>"};
  const MergeRecord mine{"2026/12/17",   "14:07", "New season!", "202612151214", "Bring your own spare oars.",
                         "<I>- Anna</I>"};
  const MergeRecord theirs{"2026/12/16",        "14:07", "New season", "202612151214", "Bring your own boat.",
                           "<I>- Anna Berg</I>"};
  // Field 3, Name, is the anchor. Title changed only here and Subline only on the server, so each
  // change is taken. Date and Text changed on both sides: the date cannot hold two values and
  // stays the user's, while the texts are joined.
  const PageMerge merge({base}, {mine}, {theirs}, 3, JoinsFor(news));
  ASSERT_EQ(merge.Conflicts().size(), 1u);
  EXPECT_EQ(
      merge.Records({PageMerge::KeepBoth}),
      (std::vector<MergeRecord>{{"2026/12/17", "14:07", "New season!", "202612151214",
                                 "Bring your own spare oars.<BR><BR>\r\nBring your own boat.", "<I>- Anna Berg</I>"}}));

  // A link is one line: its texts side by side, its address the user's, its break once at the end.
  const std::vector<std::string> links{"Title", "ShortText", "Link", "Description", "Enabled"};
  // The order is the user's record, the server's, then the base. The description still equals the
  // base on the user's side, so the server's "twenty minutes" wins without joining.
  const MergeConflict link{
      MergeRecord{"Nearby", "Lakeside Club", "http://a.example/", " - ten minutes<BR>", "TRUE"},
      MergeRecord{"Nearby", "Lakeside Society", "http://b.example/", " - twenty minutes<BR>", "TRUE"},
      MergeRecord{"Nearby", "Lakeside", "http://lakeside.example/", " - ten minutes<BR>", "TRUE"}};
  EXPECT_EQ(BothVersions(link, JoinsFor(links)), (MergeRecord{"Nearby", "Lakeside Club / Lakeside Society",
                                                              "http://a.example/", " - twenty minutes<BR>", "TRUE"}));
  // Added on both sides under one anchor: no base, so every field that differs holds both.
  const MergeConflict added{MergeRecord{"Nearby", "Club", "http://a.example/", " - near<BR>", "TRUE"},
                            MergeRecord{"Nearby", "Crew", "http://a.example/", " - far<br>", "TRUE"}, std::nullopt};
  // The first description loses its closing break so that the link stays on one line. The double
  // blank is the separator's own followed by the one that starts the second description.
  EXPECT_EQ(BothVersions(added, JoinsFor(links)),
            (MergeRecord{"Nearby", "Club / Crew", "http://a.example/", " - near /  - far<br>", "TRUE"}));
}

TEST(KeepingBoth, AnItemDeletedOnOneSideKeepsTheOtherSide) {
  // The joins go by field: nullopt leaves the anchor unjoined, " / " separates two texts. With one
  // side deleted there is nothing to join, so the surviving record is kept whole, whichever side
  // it is on.
  const PageMerge changedHere(Records({"a=1", "b=2"}), Records({"a=1", "b=9"}), Records({"a=1"}), 0,
                              {std::nullopt, " / "});
  EXPECT_EQ(Written(changedHere.Records({PageMerge::KeepBoth})), "a=1 b=9");
  const PageMerge changedThere(Records({"a=1", "b=2"}), Records({"a=1"}), Records({"a=1", "b=8"}), 0,
                               {std::nullopt, " / "});
  EXPECT_EQ(Written(changedThere.Records({PageMerge::KeepBoth})), "a=1 b=8");
  const PageMerge both(Records({"a=1", "b=2"}), Records({"a=9", "b=2"}), Records({"a=8", "b=2"}), 0,
                       {std::nullopt, " / "});
  EXPECT_EQ(Written(both.Records({PageMerge::KeepBoth})), "a=9 / 8 b=2");
}

}  // namespace
