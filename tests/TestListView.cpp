// The bound list view on real widgets: the rows it shows for a source's records, how it follows
// the source's changes, its check marks, images and enabled state, and its flat header.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "QtPrinters.h"
#include "lxButton.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxLsVw97.h"
#include "WindowWait.h"

namespace {

// A shown form with a flat list view over a source of pages: Title (default "new page"),
// Enabled, Image and Url.
class ListForm : public ::testing::Test {
 protected:
  void SetUp() override {
    source.SetDBData(&data);
    source.DBFields().Add("Title", "new page");
    source.DBFields().Add("Enabled");
    source.DBFields().Add("Image", "0");
    source.DBFields().Add("Url");
    source.Loaded();
    (new QVBoxLayout(&form))->addWidget(view);
    view->setHeaderLabels({"Title", "Url"});
    view->SetDBSource(&source);
    form.resize(300, 300);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWindowWaitMs));
  }

  // Puts records into the holder directly, then makes the first one current.
  void AddRecords(const std::vector<std::vector<std::string>>& records) {
    for (const auto& values : records) {
      const int row = data.AppendRecord();
      data.SetValueAt("Title", row, values[0]);
      data.SetValueAt("Enabled", row, values[1]);
      data.SetValueAt("Url", row, values[2]);
    }
    source.First();
  }

  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < view->topLevelItemCount(); ++row) texts << view->topLevelItem(row)->text(column);
    return texts;
  }

  std::vector<QTreeWidgetItem*> Rows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (int row = 0; row < view->topLevelItemCount(); ++row) rows.push_back(view->topLevelItem(row));
    return rows;
  }

  TlxDBData data;
  TlxDBSource source;
  QWidget form;
  TlxListView97* view = new TlxListView97(&form);
};

const std::vector<std::vector<std::string>> ThreePages = {
    {"Tools", "TRUE", "tools.html"}, {"Music", "", "music.html"}, {"Books", "true", "books.html"}};

TEST_F(ListForm, ShowsOneRowPerRecordInRecordOrderWithTheColumnsFields) {
  AddRecords(ThreePages);
  EXPECT_EQ(Column(0), QStringList({"Tools", "Music", "Books"}));
  EXPECT_EQ(Column(1), QStringList({"tools.html", "music.html", "books.html"}));
}

TEST_F(ListForm, AppendingOrInsertingAddsOneRowAndKeepsTheOthers) {
  AddRecords(ThreePages);
  view->setCurrentItem(view->topLevelItem(2));
  const auto before = Rows();

  source.Append();
  EXPECT_EQ(Column(0), QStringList({"Tools", "Music", "Books", "new page"}));
  EXPECT_EQ(Rows()[2], before[2]);
  EXPECT_EQ(view->currentItem(), before[2]);

  source.SetRecNo(1);
  source.Insert();
  EXPECT_EQ(Column(0), QStringList({"Tools", "new page", "Music", "Books", "new page"}));
  const auto afterInsert = Rows();
  EXPECT_EQ(afterInsert[0], before[0]);
  EXPECT_EQ(afterInsert[2], before[1]);
  EXPECT_EQ(afterInsert[3], before[2]);

  // Writing a value of the new record changes its caption in place.
  source.SetValue("Title", "Films");
  EXPECT_EQ(Rows(), afterInsert);
  EXPECT_EQ(Column(0), QStringList({"Tools", "Films", "Music", "Books", "new page"}));
}

TEST_F(ListForm, MovingTheCursorRefillsTheRowsInPlace) {
  AddRecords(ThreePages);
  view->setCurrentItem(view->topLevelItem(1));
  const auto before = Rows();
  // Changed behind the source's back: the next refresh brings it to the rows.
  data.SetValueAt("Url", 2, "novels.html");
  data.SetValueAt("Title", 0, "Gear");
  source.Last();
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(view->currentItem(), before[1]);
  EXPECT_EQ(Column(0), QStringList({"Gear", "Music", "Books"}));
  EXPECT_EQ(Column(1), QStringList({"tools.html", "music.html", "novels.html"}));
}

TEST_F(ListForm, RowsFollowTheRecordsTheSourceWritesInsertsAndDeletesKeepingTheOthers) {
  AddRecords(ThreePages);
  view->setCurrentItem(view->topLevelItem(1));
  const auto before = Rows();
  // Not the current record: the next pass shows it.
  source.SetValueAt(2, "Title", "Novels");
  {
    TlxControlsDisabled held(source);
    source.SetValueAt(1, "Url", "songs.html");
    source.SetRecNo(0);
    source.Insert();
    source.SetValue("Title", "Films");
    source.SetRecNo(1);
    source.Delete();  // Tools
  }
  EXPECT_EQ(Column(0), QStringList({"Films", "Music", "Novels"}));
  EXPECT_EQ(Column(1), QStringList({"", "songs.html", "books.html"}));
  EXPECT_EQ(Rows()[1], before[1]);
  EXPECT_EQ(Rows()[2], before[2]);
  EXPECT_EQ(view->currentItem(), before[1]);
}

TEST_F(ListForm, ARunOfChangesBehindTheSourcesBackComesUpToDateOnceTheLoopTurns) {
  AddRecords(ThreePages);
  for (int row = 0; row < 3; ++row) {
    data.SetValueAt("Url", row, "moved" + std::to_string(row) + ".html");
    source.SetRecNo(row);
  }
  EXPECT_TRUE(QTest::qWaitFor([this] {
    return Column(1) == QStringList({"moved0.html", "moved1.html", "moved2.html"});
  })) << Column(1).join(", ").toStdString();
}

TEST_F(ListForm, DeletingOrReloadingRebuildsTheRows) {
  AddRecords(ThreePages);
  source.SetRecNo(1);
  source.Delete();
  EXPECT_EQ(Column(0), QStringList({"Tools", "Books"}));

  // A bulk change held back until the end that leaves one record more than before: every row
  // shows the new records, not only the one at the cursor.
  {
    TlxControlsDisabled held(source);
    source.Clear();
    for (const char* title : {"Alpha", "Beta", "Gamma"}) {
      source.Append();
      source.SetValue("Title", title);
    }
  }
  EXPECT_EQ(Column(0), QStringList({"Alpha", "Beta", "Gamma"}));
}

TEST_F(ListForm, IsDisabledOnlyOnceTheSourceHasLostItsCurrentRecord) {
  // Never had a record: stays enabled.
  EXPECT_EQ(source.RecNo(), -1);
  EXPECT_TRUE(view->isEnabled());
  EXPECT_FALSE(view->RecordEnabled());

  AddRecords(ThreePages);
  EXPECT_TRUE(view->isEnabled());
  source.Clear();
  EXPECT_EQ(view->topLevelItemCount(), 0);
  EXPECT_FALSE(view->isEnabled());
  EXPECT_TRUE(view->Enabled());
  // Disabled only for lack of a record, the flat list keeps the window colour.
  EXPECT_EQ(view->palette().color(QPalette::Base), form.palette().color(QPalette::Base));

  source.Append();
  EXPECT_TRUE(view->isEnabled());
  EXPECT_EQ(Column(0), QStringList({"new page"}));

  // Disabled by the form: stays so while records come and go, and reads false.
  view->setEnabled(false);
  EXPECT_FALSE(view->Enabled());
  EXPECT_EQ(view->palette().color(QPalette::Base), form.palette().color(QPalette::Window));
  source.Clear();
  source.Append();
  EXPECT_FALSE(view->isEnabled());
  view->setEnabled(true);
  EXPECT_TRUE(view->isEnabled());

  // Unbinding makes it a plain list again, enabled whatever its last source held.
  source.Clear();
  view->SetDBSource(nullptr);
  EXPECT_TRUE(view->isEnabled());
}

TEST_F(ListForm, ChecksTheRowsWhoseFieldHoldsExactlyTheCheckValue) {
  AddRecords({{"Tools", "TRUE", ""}, {"Music", "", ""}, {"Books", "true", ""}, {"Films", "TRUE ", ""}});
  EXPECT_EQ(view->topLevelItem(0)->data(0, Qt::CheckStateRole), QVariant());  // no check marks yet
  view->DBFields().SetCheckMarks("Enabled");
  view->DBFields().SetCheckValue("TRUE");
  const auto states = [this] {
    std::vector<Qt::CheckState> result;
    for (QTreeWidgetItem* row : Rows()) result.push_back(row->checkState(0));
    return result;
  };
  EXPECT_EQ(states(), std::vector<Qt::CheckState>({Qt::Checked, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));

  view->DBFields().SetCheckValue("");
  EXPECT_EQ(states(), std::vector<Qt::CheckState>({Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Unchecked}));

  // Ticking a row by hand writes nothing to the source.
  view->DBFields().SetCheckValue("TRUE");
  const QRect rowRect = view->visualItemRect(view->topLevelItem(1));
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.rect = rowRect;
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(view->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(source.GetValueAt(1, "Enabled"), "");
}

TEST_F(ListForm, ShowsEachRowsPictureByTheImageField) {
  TlxImageList images;
  for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
    QPixmap picture(16, 16);
    picture.fill(colour);
    images.Add(QIcon(picture));
  }
  view->SetSmallImages(&images);
  AddRecords(ThreePages);
  data.SetValueAt("Image", 1, "1");
  data.SetValueAt("Image", 2, "7");  // no such picture
  view->DBFields().SetImageIndex("Image");
  const auto centre = [this](int row) {
    return view->topLevelItem(row)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8);
  };
  EXPECT_EQ(centre(0), QColor(Qt::red));
  EXPECT_EQ(centre(1), QColor(Qt::blue));
  EXPECT_TRUE(view->topLevelItem(2)->icon(0).isNull());
  EXPECT_EQ(view->topLevelItem(2)->data(0, ListImageIndexRole).toInt(), 7);
  view->SetSmallImages(nullptr);
}

TEST_F(ListForm, AColumnFieldHandlerChoosesTheFieldAColumnShows) {
  AddRecords(ThreePages);
  int calls = 0;
  view->OnGetColumnField = [&](QObject* sender, std::int32_t index, std::string& name) {
    EXPECT_EQ(sender, view);
    ++calls;
    if (index == 0) {
      EXPECT_EQ(name, "Title");
      name = "Url";
    }
    // A refresh of the source while the rows load must not start a second load.
    source.RefreshControls();
  };
  source.Next();
  EXPECT_GT(calls, 0);
  EXPECT_EQ(Column(0), QStringList({"tools.html", "music.html", "books.html"}));
  EXPECT_EQ(view->GetColumnField(2), "");
}

TEST_F(ListForm, WithoutColumnsShowsNothingButStillFollowsTheRecordRule) {
  view->setColumnCount(0);
  AddRecords(ThreePages);
  EXPECT_EQ(view->topLevelItemCount(), 0);
  source.Clear();
  EXPECT_FALSE(view->isEnabled());
}

TEST_F(ListForm, ChoosingARowLeavesTheSourcesCursorAlone) {
  AddRecords(ThreePages);
  source.SetRecNo(0);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->topLevelItem(2)).center());
  EXPECT_EQ(view->currentItem(), view->topLevelItem(2));
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->currentItem(), view->topLevelItem(1));
  EXPECT_EQ(source.RecNo(), 0);
  EXPECT_EQ(source.GetValueAt(2, "Title"), "Books");
}

TEST_F(ListForm, OutlivesItsSourceAndLeavesItCleanWhenDestroyedFirst) {
  AddRecords(ThreePages);
  {
    TlxDBSource other;
    other.SetDBData(&data);
    other.First();
    view->SetDBSource(&other);
    EXPECT_EQ(source.RegisteredCount(), 0);
  }
  EXPECT_EQ(view->DBSource(), nullptr);
  EXPECT_EQ(Column(0), QStringList({"Tools", "Music", "Books"}));

  view->SetDBSource(&source);
  EXPECT_EQ(source.RegisteredCount(), 1);
  delete view;
  EXPECT_EQ(source.RegisteredCount(), 0);
  source.Next();
}

TEST_F(ListForm, ALongListScrollsWithItsFlatScrollBarsPaintedInTheFormsColours) {
  std::vector<std::vector<std::string>> pages;
  for (int page = 0; page < 60; ++page) pages.push_back({"Page " + std::to_string(page), "", ""});
  AddRecords(pages);
  ASSERT_TRUE(view->FlatScrollBars());
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }));
  ASSERT_GT(bar->maximum(), 0);
  // The track below the thumb, at the top of the list, lies in the button face.
  const QImage image = bar->grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() * 3 / 4), bar->palette().color(QPalette::Window));

  bar->setValue(bar->maximum());
  const QTreeWidgetItem* last = view->topLevelItem(59);
  EXPECT_TRUE(view->viewport()->rect().contains(view->visualItemRect(last)));
}

// The colours along the top and bottom line of a header's first section and right of it.
std::vector<QColor> HeaderEdges(QHeaderView* header) {
  const QImage image = header->grab().toImage();
  const int x = header->sectionPosition(0) + header->sectionSize(0) / 2;
  const int last = header->count() - 1;
  const int beyond = header->sectionPosition(last) + header->sectionSize(last) + 10;
  return {image.pixelColor(x, 0), image.pixelColor(x, image.height() - 1),
          image.pixelColor(beyond, image.height() / 2)};
}

TEST_F(ListForm, AFlatHeaderLiesFlatAndSwitchingKeepsTheColumns) {
  view->setColumnWidth(0, 120);
  AddRecords(ThreePages);
  QApplication::processEvents();
  const QColor face = view->header()->palette().color(QPalette::Window);
  ASSERT_TRUE(view->FlatHeader());
  EXPECT_EQ(HeaderEdges(view->header()), std::vector<QColor>(3, face));
  EXPECT_FALSE(view->header()->sectionsClickable());

  view->SetFlatHeader(false);
  QApplication::processEvents();
  EXPECT_NE(HeaderEdges(view->header()), std::vector<QColor>(3, face));
  EXPECT_TRUE(view->header()->sectionsClickable());
  EXPECT_EQ(view->columnWidth(0), 120);
  EXPECT_EQ(view->headerItem()->text(1), "Url");
  EXPECT_EQ(Column(0), QStringList({"Tools", "Music", "Books"}));
}

TEST(ListView, APlainListViewStartsWithoutColumnsAndWithTheStylesHeader) {
  TlxCustomListView view;
  EXPECT_EQ(view.columnCount(), 0);
  EXPECT_FALSE(view.FlatHeader());
  EXPECT_FALSE(view.FlatScrollBars());
  EXPECT_TRUE(view.isEnabled());
  EXPECT_EQ(view.GetColumnField(0), "");
}

}  // namespace
