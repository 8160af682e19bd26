// The drafts folder: where a page's draft goes, what comes back from it, and what a draft that
// cannot be read or written does.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "Draft.h"
#include "SmallDisk.h"
#include "lxDBData.h"

namespace {

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

class DraftStoreTest : public ::testing::Test {
 protected:
  QString Folder() const { return folder.path() + QLatin1Char('/'); }
  QString DraftsFolder() const { return Folder() + QStringLiteral("drafts"); }
  static Draft Sample(const std::string& path) {
    return Draft{QStringLiteral("news"),
                 "host\nuser",
                 PageIdentity::Of(path, "<HTML>page</HTML>"),
                 QDateTime(QDate(2027, 1, 20), QTime(10, 5, 30), QTimeZone::utc()),
                 {"Name", "Text"},
                 Shared({{"a", "one"}, {"", "two\r\nlines"}}),
                 {{"a", "one, changed"}, {"", "two\r\nlines"}, {"n", "new"}}};
  }
  // Writes the draft of its page at once; the file's bytes.
  static QByteArray WrittenOnce(DraftStore& store, const Draft& draft) {
    const QString file = store.FileFor(draft.Server, draft.Page.Path);
    store.Changed(file, [&] { return std::optional<Draft>(draft); });
    store.Flush();
    return FileBytes(file);
  }
  QTemporaryDir folder;
};

TEST_F(DraftStoreTest, EveryPagePathGetsAFileOfItsOwnInsideTheDraftsFolder) {
  DraftStore store(Folder());
  const std::string paths[] = {"index.html",
                               "/news/index.html",
                               "news/index.html",
                               "../../etc/passwd",
                               "..",
                               "a\\..\\..\\b.html",
                               "/",
                               "",
                               "sp ace\x01\xc3\xbc.html",
                               std::string(300, 'x') + ".html"};
  const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._-]*-[0-9a-f]{16}\\.draft$"));
  QSet<QString> files;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const QString file = store.FileFor("host\nuser", path);
    EXPECT_EQ(QFileInfo(file).absolutePath(), DraftsFolder());
    EXPECT_TRUE(safe.match(QFileInfo(file).fileName()).hasMatch()) << file.toStdString();
    EXPECT_LE(QFileInfo(file).fileName().size(), 100);
    files << file;
  }
  EXPECT_EQ(files.size(), static_cast<int>(std::size(paths)));
  EXPECT_NE(store.FileFor("host\nuser", "index.html"), store.FileFor("other\nuser", "index.html"));
  EXPECT_TRUE(QFileInfo(store.FileFor("h", "/news/index.html")).fileName().startsWith(QStringLiteral("index.html-")));
}

// Drafts of earlier runs hold the page's hash as it was always written: SHA-256 in lower-case hex,
// for small pages hashed at once and large ones hashed aside alike.
TEST(PageIdentityTest, APageHashesAsItAlwaysDidWhateverItsSize) {
  EXPECT_EQ(PageIdentity::Of("p", "abc").Sha256(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const qsizetype size :
       {qsizetype(0), qsizetype(55), qsizetype(64), qsizetype(1) << 20, (qsizetype(3) << 20) + 7}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    const PageIdentity page = PageIdentity::Of("p", bytes);
    EXPECT_EQ(page.Size, size);
    EXPECT_EQ(page.Sha256(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    if (size == 0) continue;
    QByteArray changed = bytes;
    changed[size / 2] = static_cast<char>(changed[size / 2] ^ 1);
    EXPECT_TRUE(page.SameBytes(PageIdentity::Of("p", bytes)));
    EXPECT_FALSE(page.SameBytes(PageIdentity::Of("p", changed))) << "one byte changed in the middle";
  }
}

TEST_F(DraftStoreTest, ADraftWrittenComesBackWhole) {
  DraftStore store(Folder());
  const Draft sample = Sample("/news/index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  store.Changed(file, [&] { return std::optional<Draft>(sample); });
  EXPECT_FALSE(QFile::exists(file)) << "written at once rather than after the delay";
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, 1000)) << "not written within a second";
  store.Flush();
  QString error;
  const std::optional<Draft> read = store.Read(sample.Server, sample.Page.Path, error);
  ASSERT_TRUE(read) << error.toStdString();
  EXPECT_EQ(read->Kind, sample.Kind);
  EXPECT_EQ(read->Page.Size, sample.Page.Size);
  EXPECT_EQ(read->Page.Sha256(), sample.Page.Sha256());
  EXPECT_EQ(read->Saved, sample.Saved);
  EXPECT_EQ(read->Fields, sample.Fields);
  EXPECT_EQ(*read->Base, *sample.Base);
  EXPECT_EQ(read->Records, sample.Records);
  EXPECT_FALSE(store.Read("another\nserver", sample.Page.Path, error)) << "another server's page";
  // Taken over by the records, which then came back to those downloaded: no draft is left.
  store.Adopt(file);
  store.Changed(file, [] { return std::optional<Draft>(); });
  store.Flush();
  EXPECT_FALSE(QFile::exists(file));
}

// A draft that cannot be read is never followed, replaced or removed: it is kept aside under a name
// of its own, the error says what is wrong, and a new draft of the page takes its place beside it.
TEST_F(DraftStoreTest, ADamagedDraftIsKeptAsideAndSaidWhatIsWrong) {
  const Draft sample = Sample("index.html");
  const QByteArray whole = [&] {
    DraftStore writer(Folder());
    const QString file = writer.FileFor(sample.Server, sample.Page.Path);
    writer.Changed(file, [&] { return std::optional<Draft>(sample); });
    writer.Flush();
    const QByteArray bytes = FileBytes(file);
    QFile::remove(file);
    return bytes;
  }();
  ASSERT_FALSE(whole.isEmpty());
  // A header of a later version: the fields this one knows, and a format it does not.
  const QByteArray newer = [&] {
    TlxDBData header;
    for (const char* field : {"Kind", "Server", "Path", "Size", "Sha256", "Saved", "Format"}) header.AddField(field);
    PutRecords(header, {{"news", "host\nuser", "index.html", "17", "00", "2027-01-20T10:05:30Z", "2"}});
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    header.SaveToStream(buffer);
    return bytes + whole.mid(whole.size() / 2);
  }();
  const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.txt"));
  struct Case {
    const char* name;
    QByteArray bytes;  // what stands in the draft's place; none for a link to elsewhere
    bool link;
    const char* said;
  } cases[] = {
      {"garbage", "not a record stream", false, "is damaged"},
      {"cut short", whole.left(whole.size() - 9), false, "is damaged or cut short"},
      {"newer", newer, false, "was written by a newer version of Brevilo"},
      {"empty", "", false, "is empty"},
      {"link", {}, true, "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(DraftsFolder()).removeRecursively();
    QDir().mkpath(DraftsFolder());
    DraftStore store(Folder());
    const QString file = store.FileFor(sample.Server, sample.Page.Path);
    WriteBytes(elsewhere, "the user's own file\n");
    if (c.link) {
      ASSERT_TRUE(QFile::link(elsewhere, file));
    } else {
      WriteBytes(file, c.bytes);
    }
    QString error;
    EXPECT_FALSE(store.Read(sample.Server, sample.Page.Path, error));
    EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral(".draft.unreadable")))
        << "not said where it is kept: " << error.toStdString();
    const QString kept = file + QStringLiteral(".unreadable");
    EXPECT_EQ(QFileInfo(kept).isSymLink(), c.link);
    if (!c.link) {
      EXPECT_EQ(FileBytes(kept), c.bytes);
    }
    // The page's next draft is written in its own place, never through the link.
    store.Changed(file, [&] { return std::optional<Draft>(sample); });
    store.Flush();
    EXPECT_EQ(FileBytes(file), whole);
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(FileBytes(elsewhere), "the user's own file\n");
    EXPECT_TRUE(QFileInfo::exists(kept) || QFileInfo(kept).isSymLink()) << "the damaged draft is gone";
  }
}

// A draft on the disk that this run did not write is never written over: changes made meanwhile
// put it aside, where it stays until the page is posted, or for a week.
TEST_F(DraftStoreTest, AnEarlierDraftIsSetAsideNotOverwrittenAndGoesWithThePostOrAfterAWeek) {
  const Draft sample = Sample("index.html");
  Draft later = sample;
  later.Records.push_back({"m", "more"});
  QByteArray earlier;
  QString file;
  {
    DraftStore first(Folder());
    file = first.FileFor(sample.Server, sample.Page.Path);
    first.Changed(file, [&] { return std::optional<Draft>(sample); });
    first.Flush();
    earlier = FileBytes(file);
  }
  DraftStore store(Folder());
  QString error;
  ASSERT_TRUE(store.Read(sample.Server, sample.Page.Path, error)) << error.toStdString();
  // The records still those downloaded, as while the question to restore is open: the draft stays.
  store.Changed(file, [] { return std::optional<Draft>(); });
  store.Flush();
  EXPECT_EQ(FileBytes(file), earlier) << "the draft went before the user answered";
  store.Changed(file, [&] { return std::optional<Draft>(later); });
  store.Flush();
  const QStringList aside = QDir(DraftsFolder()).entryList({QStringLiteral("*.aside-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1) << QDir(DraftsFolder()).entryList(QDir::Files).join(' ').toStdString();
  EXPECT_EQ(FileBytes(DraftsFolder() + QLatin1Char('/') + aside[0]), earlier);
  EXPECT_NE(FileBytes(file), earlier);
  // Turned down, a draft goes aside too; a post of the page takes every one of them.
  const QString set = store.SetAside(file);
  ASSERT_FALSE(set.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(QDir(DraftsFolder()).entryList({QStringLiteral("*.aside-*")}, QDir::Files).size(), 2);
  const QString other = store.FileFor(sample.Server, "other.html");
  WriteBytes(other + QStringLiteral(".aside-20270101-000000"), "another page's");
  store.Remove(file);
  EXPECT_EQ(QDir(DraftsFolder()).entryList(QDir::Files),
            QStringList{QFileInfo(other).fileName() + QStringLiteral(".aside-20270101-000000")});
  // A week after it was set aside, a draft goes when the store next starts; a younger one stays.
  const QString young =
      other + QStringLiteral(".aside-") + QDateTime::currentDateTimeUtc().addDays(-6).toString("yyyyMMdd-hhmmss");
  const QString old =
      other + QStringLiteral(".aside-") + QDateTime::currentDateTimeUtc().addDays(-8).toString("yyyyMMdd-hhmmss");
  WriteBytes(young, "young");
  WriteBytes(old, "old");
  DraftStore next(Folder());
  EXPECT_TRUE(QFileInfo::exists(young));
  EXPECT_FALSE(QFileInfo::exists(old));
}

// A full disk: the draft written before stays whole, and the failure is told once with its reason.
TEST_F(DraftStoreTest, AFullDiskKeepsTheDraftBeforeWholeAndSaysWhy) {
  SmallDisk disk(128);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why().toStdString();
  DraftStore store(disk.Path(QString()) + QLatin1Char('/'));
  QStringList errors;
  store.OnError = [&](const QString& reason) { errors << reason; };
  const Draft sample = Sample("index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  const QByteArray before = WrittenOnce(store, sample);
  ASSERT_FALSE(before.isEmpty());
  disk.Fill();
  Draft larger = sample;
  larger.Records.push_back({"x", std::string(600, 'x')});  // held in the file's buffer until the commit
  for (int i = 0; i < 2; ++i) {
    store.Changed(file, [&] { return std::optional<Draft>(larger); });
    store.Flush();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(FileBytes(file), before);
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << errors[0].toStdString();
}

// Drafts hold unposted text: the folder and every draft are the user's alone, whatever the umask.
TEST_F(DraftStoreTest, DraftsArePrivateWhateverTheUmask) {
  const mode_t umask = ::umask(0);
  DraftStore store(Folder());
  const Draft sample = Sample("index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  store.Changed(file, [&] { return std::optional<Draft>(sample); });
  store.Flush();
  ::umask(umask);
  EXPECT_EQ(QFileInfo(DraftsFolder()).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
}

TEST_F(DraftStoreTest, AWriteThatFailsIsReportedOnceAndTheDraftBeforeStays) {
  DraftStore store(Folder());
  QStringList errors;
  store.OnError = [&](const QString& reason) { errors << reason; };
  const Draft sample = Sample("index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  const QByteArray old = WrittenOnce(store, sample);
  ASSERT_TRUE(QFile::exists(file));
  // The folder is moved aside and a file stands in its place: nothing can be written there.
  const QString aside = Folder() + QStringLiteral("aside");
  ASSERT_TRUE(QDir().rename(DraftsFolder(), aside));
  QFile blocker(DraftsFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (int i = 0; i < 2; ++i) {
    store.Changed(file, [&] { return std::optional<Draft>(sample); });
    store.Flush();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(QFile::remove(DraftsFolder()));
  ASSERT_TRUE(QDir().rename(aside, DraftsFolder()));
  EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), old);
}

TEST_F(DraftStoreTest, RemoveDropsADraftThatWasDue) {
  DraftStore store(Folder());
  const Draft sample = Sample("index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  store.Changed(file, [&] { return std::optional<Draft>(sample); });
  store.Remove(file);
  // Waits 200 ms past the delay, by which time a write still pending would have happened.
  QTest::qWait(DraftStore::kDelayMs + 200);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(QDir(DraftsFolder()).exists()) << "a folder made for nothing";
}

}  // namespace
