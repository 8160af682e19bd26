#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SerialWorker.h"
#include "WorkCrew.h"

namespace {

// Notes the thread it dies on: what a job holds goes with the job, on the worker.
struct Held {
  std::thread::id* DiedOn;
  ~Held() { *DiedOn = std::this_thread::get_id(); }
};

}  // namespace

TEST(SerialWorker, RunsJobsInTheirOrderOnOneThreadOfItsOwnAndWaitsForThem) {
  SerialWorker worker;
  std::vector<int> done;
  std::vector<std::thread::id> on;
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(worker.Post([&done, &on, i] {
      if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the others queue up behind it
      done.push_back(i);
      on.push_back(std::this_thread::get_id());
    }));
  worker.Wait();
  ASSERT_EQ(done.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
  for (const std::thread::id& id : on) EXPECT_EQ(id, on.front());
  EXPECT_NE(on.front(), std::this_thread::get_id());

  std::thread::id diedOn;
  auto held = std::make_shared<Held>(Held{&diedOn});
  ASSERT_TRUE(worker.Post([held = std::move(held)] { (void)held; }));
  worker.Wait();
  EXPECT_EQ(diedOn, on.front()) << "what the job held was freed on the owner's thread";
}

TEST(SerialWorker, ItsEndRunsTheJobsStillWaiting) {
  std::atomic<int> ran{0};
  {
    SerialWorker worker;
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(worker.Post([&ran] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++ran;
      }));
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(WorkCrew, PartsRunSideBySideAndTheFirstFailureComesBackAtTheJoin) {
  WorkCrew crew;
  std::atomic<int> arrived{0};
  // Each part waits for all the others: they can only end if they run at the same time.
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(crew.Start([&arrived] {
      ++arrived;
      while (arrived.load() < 5) std::this_thread::yield();
    }));
  ++arrived;
  while (arrived.load() < 5) std::this_thread::yield();
  EXPECT_NO_THROW(crew.Join());
  EXPECT_EQ(crew.Size(), 0u);

  ASSERT_TRUE(crew.Start([] { throw std::runtime_error("part failed"); }));
  ASSERT_TRUE(crew.Start([] {}));
  EXPECT_THROW(crew.Join(), std::runtime_error);
  EXPECT_NO_THROW(crew.Join()) << "a failure is handed on once";
}
