#include <gtest/gtest.h>

#include "FtpClient.h"
#include "PublishTestSite.h"
#include "TransferScope.h"

namespace {

QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list;
}

enum StepEnd { Done, Fails, Returns };  // Returns: the command stops on its own, as at a local file it cannot write

// A command as the cycles write one: steps that may end it early, and the rest after them.
bool Command(PublishWindow& window, FtpClient& client, const std::vector<StepEnd>& steps, bool hideWait = false) {
  TransferScope transfer(window, client);
  if (hideWait) transfer.HideWaitOnFailure();
  transfer.OnCancel([&transfer] { transfer.Cancelled(QStringLiteral("Post cancelled: nothing changed")); });
  for (const StepEnd step : steps) {
    if (step == Returns) {
      window.ReportFailure(QStringLiteral("The page could not be written."));
      return false;
    }
    if (!transfer.Step(step == Done, QStringLiteral("- Put failed"), FailedStep::Upload, QStringLiteral("index.html")))
      return false;
  }
  transfer.End();
  window.ReportDone(QStringLiteral("Posted"));
  return true;
}

}  // namespace

TEST(TransferScope, EveryEndOfACommandUnlocksTheWindowOnce) {
  struct Case {
    const char* name;
    std::vector<StepEnd> steps;
    bool ok;
    bool logged;  // the failed step's line
  };
  const Case cases[] = {
      {"all steps done", {Done, Done}, true, false},
      {"the first step fails", {Fails, Done}, false, true},
      {"a later step fails", {Done, Fails}, false, true},
      {"the command returns before any step", {Returns, Done}, false, false},
      {"the command returns after a step", {Done, Returns}, false, false},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    FtpClient client;
    EXPECT_EQ(Command(window, client, c.steps), c.ok) << c.name;
    EXPECT_FALSE(window.Locked) << c.name;
    EXPECT_EQ(window.Calls, Lines({"BeginTransfer", "EndTransfer"})) << c.name;
    EXPECT_EQ(window.Failures.size(), c.ok ? 0 : 1) << c.name;
    EXPECT_TRUE(window.Cancels.isEmpty()) << c.name;
    EXPECT_EQ(window.Logged(QStringLiteral("- Put failed")), c.logged) << c.name;
  }
}

TEST(TransferScope, AFailureCanHideTheWaitWindowBeforeTheWindowIsUnlocked) {
  FakeWindow window;
  FtpClient client;
  EXPECT_FALSE(Command(window, client, {Fails}, true));
  EXPECT_EQ(window.Calls, Lines({"BeginTransfer", "HideWait", "EndTransfer"}));
  EXPECT_FALSE(window.Locked);
}

TEST(TransferScope, AStepTheUserStoppedEndsTheCommandAsCancelled) {
  FakeWindow window;
  FtpClient client;
  client.Interrupt();  // a cancel left over from an earlier command does not stop this one
  {
    TransferScope transfer(window, client);
    EXPECT_FALSE(client.Interrupted());
    EXPECT_FALSE(transfer.Stopped());
    client.Interrupt();
    transfer.OnCancel([&transfer] { transfer.Cancelled(QStringLiteral("Post cancelled: nothing changed")); });
    EXPECT_FALSE(
        transfer.Step(false, QStringLiteral("- Put failed"), FailedStep::Upload, QStringLiteral("index.html")));
    EXPECT_TRUE(transfer.Ended());
  }
  EXPECT_FALSE(window.Locked);
  EXPECT_EQ(window.Calls, Lines({"BeginTransfer", "EndTransfer"}));
  EXPECT_EQ(window.Cancels, Lines({"Post cancelled: nothing changed"}));
  EXPECT_TRUE(window.Failures.isEmpty());
  EXPECT_EQ(window.Steps(), Lines({"- cancelled by the user"}));
}
