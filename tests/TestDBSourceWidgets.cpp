// A bound widget is refreshed with the refresh event, synchronously, within the pass.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

class BoundWidget : public QWidget {
 public:
  BoundWidget(TlxDBSource& source, std::vector<std::string>& seen) : Source_(source), Seen_(seen) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() != DBRefreshEventType) return QWidget::event(event);
    Seen_.push_back(Source_.GetValue("Title"));
    return true;
  }

 private:
  TlxDBSource& Source_;
  std::vector<std::string>& Seen_;
};

}  // namespace

TEST(BoundWidgets, AreSentTheRefreshEventBeforeThePassMovesOn) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "TestDBSourceWidgets";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  data.AddField("Title");
  std::vector<std::string> seen;
  int changesSeenFirst = 0;
  source.OnChange = [&](QObject*) { changesSeenFirst = static_cast<int>(seen.size()) + 1; };
  {
    BoundWidget first(source, seen), second(source, seen);
    source.RegisterControl(&first, "Title");
    source.RegisterControl(&second, "");
    source.Append();
    source.SetValue("Title", "News");
    EXPECT_EQ(seen, (std::vector<std::string>{"", "", "News", "News"}));
    EXPECT_EQ(changesSeenFirst, 3);  // OnChange comes before the controls of its pass
  }
  // The widgets went without leaving the list: the source skips them.
  source.SetValue("Title", "Later");
  EXPECT_EQ(seen.size(), 4u);
}
