// The drafts folder: where a page's draft goes, what comes back from it, and what a draft that
// cannot be read or written does.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "Draft.h"

namespace {

class DraftStoreTest : public ::testing::Test {
 protected:
  // The trailing slash is part of the form in which DraftStore takes its folder.
  QString Folder() const { return folder.path() + QLatin1Char('/'); }
  QString DraftsFolder() const { return Folder() + QStringLiteral("drafts"); }
  // The records differ from the base by one changed text and one added record, so a mix-up of the
  // two would show. The empty name and the line break inside a text have to come back unchanged as
  // well.
  static Draft Sample(const std::string& path) {
    return Draft{QStringLiteral("news"), "host\nuser", PageIdentity::Of(path, "<HTML>page</HTML>"),
                 QDateTime(QDate(2027, 1, 20), QTime(10, 5, 30), QTimeZone::utc()), {"Name", "Text"},
                 Shared({{"a", "one"}, {"", "two\r\nlines"}}), {{"a", "one, changed"}, {"", "two\r\nlines"}, {"n", "new"}}};
  }
  QTemporaryDir folder;
};

TEST_F(DraftStoreTest, EveryPagePathGetsAFileOfItsOwnInsideTheDraftsFolder) {
  DraftStore store(Folder());
  // Among these are ways up out of the folder with both kinds of slash, a path without any name,
  // bytes outside ASCII and a name of 305 characters.
  const std::string paths[] = {"index.html", "/news/index.html", "news/index.html", "../../etc/passwd", "..",
                               "a\\..\\..\\b.html", "/", "", "sp ace\x01\xc3\xbc.html", std::string(300, 'x') + ".html"};
  // A readable part, which may be empty, then a dash and 16 hex digits. The readable part allows
  // no slash, so a name cannot lead out of the folder.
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
  // Paths that differ only in a leading slash, such as "/news/index.html" and "news/index.html",
  // must not share a draft.
  EXPECT_EQ(files.size(), static_cast<int>(std::size(paths)));
  EXPECT_NE(store.FileFor("host\nuser", "index.html"), store.FileFor("other\nuser", "index.html"));
  EXPECT_TRUE(QFileInfo(store.FileFor("h", "/news/index.html")).fileName().startsWith(QStringLiteral("index.html-")));
}

// Drafts of earlier runs hold the page's hash as it was always written: SHA-256 in lower-case hex,
// for small pages hashed at once and large ones hashed aside alike.
TEST(PageIdentityTest, APageHashesAsItAlwaysDidWhateverItsSize) {
  // A digest written out here, not computed, so a change of algorithm or of hex case is caught.
  EXPECT_EQ(PageIdentity::Of("p", "abc").Sha256(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // SHA-256 works in blocks of 64 bytes: 55 is the most that fits one block with its padding, and
  // 64 needs a second. The last size, 3145735, does not end on a block.
  for (const qsizetype size : {qsizetype(0), qsizetype(55), qsizetype(64), qsizetype(1) << 20, (qsizetype(3) << 20) + 7}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    const PageIdentity page = PageIdentity::Of("p", bytes);
    EXPECT_EQ(page.Size, size);
    EXPECT_EQ(page.Sha256(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // An empty page has no middle byte to change.
    if (size == 0) continue;
    QByteArray changed = bytes;
    // One flipped bit leaves the size equal, so only the content can tell the pages apart.
    changed[size / 2] = static_cast<char>(changed[size / 2] ^ 1);
    EXPECT_TRUE(page.SameBytes(PageIdentity::Of("p", bytes)));
    EXPECT_FALSE(page.SameBytes(PageIdentity::Of("p", changed))) << "one byte changed in the middle";
  }
}

TEST_F(DraftStoreTest, ADraftWrittenComesBackWhole) {
  DraftStore store(Folder());
  const Draft sample = Sample("/news/index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  // Changed takes a function that supplies the draft, and the file appears only after the delay.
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
  // Base is held through a pointer, so the records behind it are compared.
  EXPECT_EQ(*read->Base, *sample.Base);
  EXPECT_EQ(read->Records, sample.Records);
  EXPECT_FALSE(store.Read("another\nserver", sample.Page.Path, error)) << "another server's page";
  // Records that came back to those downloaded leave no draft.
  store.Changed(file, [] { return std::optional<Draft>(); });
  // A function that returns no draft removes the file already written.
  store.Flush();
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DraftStoreTest, ADamagedDraftIsSaidSoAndLeftAsItIs) {
  DraftStore store(Folder());
  const QString file = store.FileFor("s", "index.html");
  QDir().mkpath(DraftsFolder());
  QFile damaged(file);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("not a record stream");
  damaged.close();
  QString error;
  // The bytes stay on disk after the failed read, so nothing is lost by trying to open them.
  EXPECT_FALSE(store.Read("s", "index.html", error));
  EXPECT_EQ(error, QStringLiteral("it is damaged"));
  EXPECT_TRUE(QFile::exists(file));
}

TEST_F(DraftStoreTest, AWriteThatFailsIsReportedOnceAndTheDraftBeforeStays) {
  DraftStore store(Folder());
  QStringList errors;
  store.OnError = [&](const QString& reason) { errors << reason; };
  const Draft sample = Sample("index.html");
  const QString file = store.FileFor(sample.Server, sample.Page.Path);
  store.Changed(file, [&] { return std::optional<Draft>(sample); });
  store.Flush();
  ASSERT_TRUE(QFile::exists(file));
  const QByteArray old = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // The folder is moved aside and a file stands in its place: nothing can be written there.
  const QString aside = Folder() + QStringLiteral("aside");
  // With a plain file under the folder's name, the folder can neither be used nor made again, so
  // both writes below fail.
  ASSERT_TRUE(QDir().rename(DraftsFolder(), aside));
  QFile blocker(DraftsFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (int i = 0; i < 2; ++i) {
    store.Changed(file, [&] { return std::optional<Draft>(sample); });
    store.Flush();
    // Lets a report that waits in the event loop arrive before the errors are counted.
    QCoreApplication::processEvents();
  }
  // The folder goes back before the checks, since the earlier draft is read at its usual path.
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
