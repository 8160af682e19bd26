#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include "PostBox.h"

namespace {

bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(30000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

}  // namespace

TEST(PostBox, CallsFromWorkersRunOnTheOwnersThreadInTheirOrder) {
  QObject owner;
  auto* box = new PostBox(&owner);
  std::vector<int> seen;
  std::vector<bool> onOwner;
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i)
      box->Post([&seen, &onOwner, i] {
        seen.push_back(i);
        onOwner.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
      });
  });
  worker.join();
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 1000; }));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(std::count(onOwner.begin(), onOwner.end(), false), 0);
}

TEST(PostBox, ACallThatWaitsInALoopOfItsOwnLetsTheNextOnesRunThere) {
  QObject owner;
  auto* box = new PostBox(&owner);
  std::vector<int> seen;
  QEventLoop loop;
  box->Post([&] {
    seen.push_back(1);
    loop.exec();  // ended by the third call
    seen.push_back(4);
  });
  box->Post([&] { seen.push_back(2); });
  box->Post([&] {
    seen.push_back(3);
    loop.quit();
  });
  ASSERT_TRUE(WaitFor([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

TEST(PostBox, CallsStillWaitingWhenTheOwnerGoesAreDropped) {
  int ran = 0;
  {
    QObject owner;
    auto* box = new PostBox(&owner);
    box->Post([&ran] { ++ran; });
    box->Post([&ran] { ++ran; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
  // A call that ends the owner ends the delivery.
  auto* owner = new QObject;
  auto* box = new PostBox(owner);
  box->Post([owner, &ran] {
    ++ran;
    delete owner;
  });
  box->Post([&ran] { ++ran; });
  EXPECT_TRUE(WaitFor([&] { return ran >= 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
}
