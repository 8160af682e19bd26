// The safe replace of a page against a fake server that holds its files in memory and refuses,
// cuts or stops what each case asks for: every branch in milliseconds, without a real server.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <QBuffer>

#include "QtPrinters.h"
#include "SafeReplace.h"

namespace {

const std::string kPage = "news.html";
// The two names Put is expected to build beside the page from the tag "T" that the tests pass it.
// Several faults compare against these names exactly, so if the naming in SafeReplace changes,
// these must change with it or the faults no longer fire.
const std::string kUpload = "news.html.brevilo-upload-T";
const std::string kAside = "news.html.brevilo-old-T";

// What the fake server does wrong, and when the user or the program stops.
struct Faults {
  bool RefusesNewFiles = false;      // a store to a name that is not there yet is refused (553)
  bool RenamesNothing = false;       // every rename is refused at its first half (502)
  bool RenamesNotOntoFiles = false;  // a rename onto an existing name is refused at its second half
  bool RefusesAside = false;         // the page cannot be renamed aside
  bool RefusesOver = false;          // the new page cannot take the page's name
  bool CutsUploads = false;          // a store to kUpload keeps half the bytes
  bool CutsInPlace = false;          // the first store to the page itself keeps half the bytes
  bool ReportsSizes = true;
  // The three stop texts are matched as the start of an operation, so a short one matches more:
  // "store news.html" would also stop the store to kUpload. Left empty, they are not looked at.
  std::string InterruptAt = {};  // the user stops as this operation starts ("store news.html...")
  std::string CancelAt = {};     // the program closes as this operation starts
  // Noticed as the next operation begins, since that is when the one before it is known to have
  // ended.
  std::string CancelAfter = {};  // the program closes once this operation has ended
};

// Keeps the files in a map and writes operations, notes and failures into one log, so a test can
// check the end state as well as the order of steps. Store, Fetch, Rename and Delete first ask
// Stopped whether the user or the program has ended them, and only then apply the refusals and
// cuts of Faults.
class FakeServer : public ServerFiles {
 public:
  FakeServer(Faults faults, std::map<std::string, QByteArray> files)
      : Files(std::move(files)), Faults_(std::move(faults)) {}

  std::map<std::string, QByteArray> Files;
  std::set<std::string> Pending;
  std::vector<std::string> Log;
  // The reason of the last failure, or its text when no reason was given; the log gets the text
  // alone.
  QString Failure;
  FailureCause Cause = FailureCause::Unknown;
  bool Failed = false;

  FileReply Store(const std::string& path, QIODevice& source) override {
    FileReply reply;
    if (Stopped("store " + path, reply)) {
      Files[path] = source.readAll().left(3);  // a cut connection leaves a part behind
      return reply;
    }
    // A name that is already there can still be written, which is what leaves writing the page in
    // place open when the upload name is refused.
    if (Faults_.RefusesNewFiles && !Files.count(path)) {
      reply.RefusedNewFile = true;
      return Refusal(reply, 553, "553 Could not create file.");
    }
    QByteArray bytes = source.readAll();
    // The page itself is cut once only, so that writing the old page back after a cut write in
    // place arrives whole. A store to kUpload is cut each time.
    const bool cut = (Faults_.CutsUploads && path == kUpload) || (Faults_.CutsInPlace && path == kPage && !CutOnce_);
    if (cut) {
      CutOnce_ = path == kPage;
      bytes.truncate(bytes.size() / 2);
    }
    Files[path] = bytes;
    // A cut store still reports success, so the loss shows only when the size on the server is
    // compared with the bytes sent.
    reply.Done = true;
    return reply;
  }
  FileReply Fetch(const std::string& path, QIODevice& target) override {
    FileReply reply;
    if (Stopped("fetch " + path, reply)) return reply;
    if (!Files.count(path)) return Refusal(reply, 550, "550 No such file.");
    target.write(Files[path]);
    reply.Done = true;
    return reply;
  }
  FileReply Rename(const std::string& from, const std::string& to) override {
    FileReply reply;
    if (Stopped("rename " + from + " " + to, reply)) return reply;
    // Set ahead of the checks so that each refusal below carries it; a rename that works clears
    // the reply again further down.
    reply.Refused = true;
    if (Faults_.RenamesNothing) {
      reply.RenameRefused = true;
      return Refusal(reply, 502, "502 RNFR not implemented.");
    }
    if (!Files.count(from)) return Refusal(reply, 550, "550 No such file.");
    // From here on the first half has been accepted and a refusal belongs to the second half. The
    // caller can tell this apart from RenamesNothing, where RenameRefused is set instead.
    reply.RenameStarted = true;
    // RefusesOver looks at the source as well as the target, so moving kAside back to the page's
    // name still works and the old page can be restored.
    if ((Faults_.RenamesNotOntoFiles && Files.count(to)) || (Faults_.RefusesAside && to == kAside) ||
        (Faults_.RefusesOver && from == kUpload && to == kPage))
      return Refusal(reply, 553, "553 Rename refused.");
    // An existing file under the new name is replaced, as in the plain case where the upload is
    // renamed over the page.
    Files[to] = Files[from];
    Files.erase(from);
    reply = {};
    reply.Done = true;
    return reply;
  }
  FileReply Delete(const std::string& path) override {
    FileReply reply;
    if (Stopped("delete " + path, reply)) return reply;
    // Deleting a name that is not there succeeds too.
    Files.erase(path);
    reply.Done = true;
    return reply;
  }
  qint64 Size(const std::string& path) override {
    Log.push_back("size " + path);
    // -1 stands for a server that gives no sizes, -2 for a file that does not exist. Size does not
    // go through Stopped, so no stop can begin here and CancelAfter does not count it as an
    // operation.
    if (!Faults_.ReportsSizes) return -1;
    return Files.count(path) ? Files[path].size() : -2;
  }

  bool Cancelled() const override { return Cancelled_; }
  bool Interrupted() const override { return Interrupted_; }
  bool Reachable(const FileReply& failed) const override {
    // An operation the user stopped is marked Lost as well, so testing Lost alone would call the
    // server gone when it can still be used for cleaning up. Once the program closes, nothing is
    // reachable.
    if (Interrupted_ && !Cancelled_) return true;
    return !Cancelled_ && !failed.Lost;
  }
  // A count and not a flag, so shields may be nested and each one raised needs its own release.
  void Shield(bool on) override { Shielded_ += on ? 1 : -1; }
  void Note(const QString& text) override { Log.push_back("! " + text.toStdString()); }
  void Show(const QByteArray& line) override { Log.push_back(line.toStdString()); }
  void Fail(const QString& text, const QString& reason, FailureCause cause) override {
    Log.push_back("! " + text.toStdString());
    Failed = true;
    Failure = reason.isEmpty() ? text : reason;
    Cause = cause;
  }
  void Fail(const QString& text, const FileReply& failed) override { Fail(text, failed.Reason, failed.Cause); }
  void Remember(const std::string& name) override {
    // Logged so that a test can see the name was recorded before the store began; Forget leaves no
    // line.
    Log.push_back("remember " + name);
    Pending.insert(name);
  }
  void Forget(const std::string& name) override { Pending.erase(name); }

  bool Logged(const std::string& part) const {
    for (const std::string& line : Log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  // The user's interrupt stops an operation that is not shielded; the program's close stops all.
  bool Stopped(const std::string& operation, FileReply& reply) {
    // Logged before the stop is decided, so an operation that was stopped still appears in the
    // log.
    Log.push_back(operation);
    // Must run before Previous_ is overwritten. With CancelAfter set to the rename to kAside, that
    // rename completes and the following operation is the one that finds the program closing.
    if (!Faults_.CancelAfter.empty() && Previous_.rfind(Faults_.CancelAfter, 0) == 0) Cancelled_ = true;
    Previous_ = operation;
    if (!Faults_.InterruptAt.empty() && operation.rfind(Faults_.InterruptAt, 0) == 0) Interrupted_ = true;
    if (!Faults_.CancelAt.empty() && operation.rfind(Faults_.CancelAt, 0) == 0) Cancelled_ = true;
    // An interrupt under a shield is not lost: Interrupted_ stays set and stops the first
    // operation after the shield is lifted. The case that interrupts the rename to kAside
    // therefore gets through only if the shield is already up by then.
    if (!Cancelled_ && (!Interrupted_ || Shielded_ > 0)) return false;
    reply.Lost = true;
    reply.Interrupted = !Cancelled_;
    reply.Reason = Cancelled_ ? "the program is closing" : "cancelled by the user";
    return true;
  }
  static FileReply Refusal(FileReply& reply, int code, const char* line) {
    reply.Code = code;
    reply.Reply = reply.Reason = reply.Words = QString::fromLatin1(line);
    reply.Cause = FailureCause::Refused;
    return reply;
  }

  Faults Faults_;
  bool Interrupted_ = false;
  bool Cancelled_ = false;
  int Shielded_ = 0;
  bool CutOnce_ = false;
  std::string Previous_;  // the operation before this one
};

}  // namespace

TEST(SafeReplace, EveryWayThroughLeavesOneWholePageAndNoStrayFile) {
  const QByteArray oldPage = "<p>the old page</p>";
  // The lengths differ, 19 bytes for the old page and 40 for the new, and a cut leaves 20, so no
  // two of these states have the same size.
  const QByteArray newPage = "<p>the new page, longer than the old</p>";
  struct Case {
    const char* name;
    Faults faults;
    bool replaced;                                  // what Put returns
    std::map<std::string, QByteArray> serverAfter;  // every file the server holds at the end
    std::set<std::string> pendingAfter;             // names left for the next login to remove
    std::string logged;                             // a line the user sees in the log
  };
  // Each case starts with the old page alone on the server. In the last one the rename to kAside
  // ends and the program then closes, so no file has the page's name, but both temporary names
  // hold whole pages and stay pending for the next login.
  const Case cases[] = {
      {"renamed over the page", {}, true, {{kPage, newPage}}, {}, "rename " + kUpload + " news.html"},
      {"temporary file refused: written in place",
       {.RefusesNewFiles = true},
       true,
       {{kPage, newPage}},
       {},
       "- the folder allows no temporary file: the page was written in place"},
      {"no renames at all: written in place",
       {.RenamesNothing = true},
       true,
       {{kPage, newPage}},
       {},
       "- the server renames no files: the page was written in place"},
      {"no rename onto a file: the old page moved aside and deleted last",
       {.RenamesNotOntoFiles = true},
       true,
       {{kPage, newPage}},
       {},
       "moving \"news.html\" aside first"},
      {"nor aside: written in place",
       {.RenamesNotOntoFiles = true, .RefusesAside = true},
       true,
       {{kPage, newPage}},
       {},
       "- the server renames no files: the page was written in place"},
      {"the new page cannot take the name: the old one is put back",
       {.RenamesNotOntoFiles = true, .RefusesOver = true},
       false,
       {{kPage, oldPage}},
       {},
       "putting the old page back"},
      {"a cut upload never replaces the page",
       {.CutsUploads = true},
       false,
       {{kPage, oldPage}},
       {},
       "removing the unfinished upload \"news.html.brevilo-upload-T\""},
      {"a cut write in place is undone",
       {.RefusesNewFiles = true, .CutsInPlace = true},
       false,
       {{kPage, oldPage}},
       {},
       "the old page \"news.html\" was written back"},
      {"no sizes reported: taken as whole",
       {.ReportsSizes = false},
       true,
       {{kPage, newPage}},
       {},
       "the server reports no file sizes"},
      {"the user stops the upload: its part is removed",
       {.InterruptAt = "store " + kUpload},
       false,
       {{kPage, oldPage}},
       {},
       "cancelled by the user"},
      {"the user stops while the page is aside: the steps finish",
       {.RenamesNotOntoFiles = true, .InterruptAt = "rename news.html " + kAside},
       true,
       {{kPage, newPage}},
       {},
       "moving \"news.html\" aside first"},
      {"the program closes mid-upload: its part waits for the next login",
       {.CancelAt = "store " + kUpload},
       false,
       {{kPage, oldPage}, {kUpload, newPage.left(3)}},
       {kUpload},
       "the program is closing"},
      {"the program closes while the page is aside: both wait for the next login",
       {.RenamesNotOntoFiles = true, .CancelAfter = "rename news.html " + kAside},
       false,
       {{kAside, oldPage}, {kUpload, newPage}},
       {kUpload, kAside},
       "the old page could not be put back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, because a stop or a spent cut would otherwise carry over into
    // the next.
    FakeServer server(c.faults, {{kPage, oldPage}});
    QBuffer source;
    // The data has to be set before the buffer is opened; QBuffer ignores setData while open.
    source.setData(newPage);
    source.open(QIODevice::ReadOnly);
    EXPECT_EQ(SafeReplace(server).Put(source, kPage, "T"), c.replaced);
    EXPECT_EQ(server.Files, c.serverAfter);
    EXPECT_EQ(server.Pending, c.pendingAfter);
    EXPECT_TRUE(server.Logged(c.logged)) << "missing \"" << c.logged << "\"";
    // A failure must be reported exactly when Put returns false: a replaced page with a reported
    // failure is as wrong as a silent refusal.
    EXPECT_EQ(server.Failed, !c.replaced) << server.Failure.toStdString();
  }
}

TEST(SafeReplace, ACutUploadFailsAsIncompleteWithTheBytesCounted) {
  Faults faults;
  faults.CutsUploads = true;
  FakeServer server(faults, {{kPage, "old"}});
  QBuffer source;
  source.setData("0123456789");
  source.open(QIODevice::ReadOnly);
  EXPECT_FALSE(SafeReplace(server).Put(source, kPage, "T"));
  // The store itself answered Done, so this cause can come only from comparing sizes: 10 bytes
  // sent, cut to 10 / 2 = 5.
  EXPECT_EQ(server.Cause, FailureCause::Incomplete);
  EXPECT_EQ(server.Failure.toStdString(), "\"" + kUpload + "\" holds 5 bytes on the server, but 10 were sent");
}

TEST(SafeReplace, TheNewNameIsWrittenDownBeforeAnyByteIsSent) {
  Faults faults;
  faults.CancelAt = "store " + kUpload;
  FakeServer server(faults, {{kPage, "old"}});
  QBuffer source;
  source.setData("new");
  source.open(QIODevice::ReadOnly);
  EXPECT_FALSE(SafeReplace(server).Put(source, kPage, "T"));
  // Fatal, because the next lines index the log and would read past its end if it were shorter.
  ASSERT_GE(server.Log.size(), 2u);
  // The order matters: if the program closes during the store, a part is left behind, and only a
  // name recorded earlier lets the next login remove it.
  EXPECT_EQ(server.Log[0], "remember " + kUpload);
  EXPECT_EQ(server.Log[1], "store " + kUpload);
  EXPECT_EQ(server.Pending, std::set<std::string>{kUpload});
  // Sizes, deletes and renames would each add a line, so a count of three rules out any further
  // operation on the closed connection.
  EXPECT_EQ(server.Log.size(), 3u);  // the failure, and nothing sent after the close
}
