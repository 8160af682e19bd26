// The configuration file and its folder: an unreadable file is kept aside, each under a name of its
// own; the folder and the file are private to the user.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "ConfigTestParts.h"

namespace {

// Each round writes other bytes to the same path and reads them, so the reader has to move the
// file aside every time: the copies end in .unreadable, then .unreadable.2, then .unreadable.3.
TEST(ConfigFile, EachUnreadableFileIsKeptAndNoEarlierCopyIsLost) {
  QTemporaryDir dir;
  const QString path = ConfigFilePath(dir.path() + QLatin1Char('/'));
  const QByteArray bad[] = {"not settings, first", "not settings, second", "not settings, third"};
  const QString kept[] = {path + ".unreadable", path + ".unreadable.2", path + ".unreadable.3"};
  for (int i = 0; i < 3; ++i) {
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bad[i]);
    }
    TlxDBData data;
    TlxDBSource source;
    source.SetDBData(&data);
    const ConfigRead read = ReadConfigFile(path, source);
    EXPECT_FALSE(read.Error.isEmpty());
    EXPECT_EQ(read.Kept, kept[i]);
  }
  // Compared only after the last round, so a later copy written over an earlier one would show.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FileBytes(kept[i]), bad[i]);
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace

namespace {

mode_t ModeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

// The umask of a careless session for the length of a test.
class OpenUmask {
 public:
  OpenUmask() : Saved_(::umask(0)) {}
  ~OpenUmask() { ::umask(Saved_); }

 private:
  mode_t Saved_;
};

// Made private whatever the umask: a new folder (with the folders above it that it needed), and
// an existing one that others could read, which the log is told of once. A folder that also
// holds files that are not Brevilo's is left as it was, with a line that says so.
TEST(ConfigFolder, IsPrivateWhateverTheUmaskAndAnOpenOneIsClosedOnce) {
  const OpenUmask careless;
  QTemporaryDir dir;
  const QString fresh = dir.filePath("new/Brevilo/");
  ConfigFolderCheck check = PrepareConfigFolder(fresh);
  EXPECT_TRUE(check.Error.isEmpty()) << check.Error.toStdString();
  EXPECT_TRUE(check.Note.isEmpty()) << check.Note.toStdString();
  EXPECT_EQ(ModeOf(fresh), 0700u);
  EXPECT_EQ(ModeOf(dir.filePath("new")), 0700u);

  const QString open = dir.filePath("open/");
  // Every file the program keeps there: a folder that holds only them is Brevilo's own.
  for (const char* folder : {"drafts", "history"}) ASSERT_TRUE(QDir().mkpath(open + folder));
  for (const char* file : {"Brevilo.dbd", "Brevilo.lock", "Registry.ini", "datafile.brv", "linkdata.brv.server",
                           "trusted-certificates", "known_hosts", "uploads-pending"})
    ASSERT_TRUE(QFile(open + file).open(QIODevice::WriteOnly)) << file;
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
  check = PrepareConfigFolder(open);
  EXPECT_TRUE(check.Error.isEmpty()) << check.Error.toStdString();
  EXPECT_EQ(ModeOf(open), 0700u);
  EXPECT_TRUE(
      check.Note.startsWith("- the configuration folder \"" + QDir::cleanPath(open) + "\" was open to other users"))
      << check.Note.toStdString();
  EXPECT_TRUE(check.Note.contains("it is now private")) << check.Note.toStdString();
  EXPECT_FALSE(check.Note.contains('\n'));
  EXPECT_TRUE(PrepareConfigFolder(open).Note.isEmpty());  // said once

  const QString shared = dir.filePath("shared/");
  ASSERT_TRUE(QDir().mkpath(shared));
  { QFile(shared + "notes.txt").open(QIODevice::WriteOnly); }
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
  check = PrepareConfigFolder(shared);
  EXPECT_TRUE(check.Error.isEmpty()) << check.Error.toStdString();
  EXPECT_EQ(ModeOf(shared), 0755u);
  EXPECT_TRUE(check.Note.contains("leaves it as it is")) << check.Note.toStdString();
}

// The settings file is the user's alone, whether it is new or replaces one that others could read.
TEST(ConfigFile, IsWrittenPrivateWhateverTheUmaskAndTheModeItReplaces) {
  const OpenUmask careless;
  QTemporaryDir dir;
  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  EnsureConfigRecord(source);
  const QString fresh = ConfigFilePath(dir.path() + QStringLiteral("/sub/"));
  ASSERT_EQ(WriteConfigFile(fresh, source), QString());
  EXPECT_EQ(ModeOf(fresh), 0600u);
  EXPECT_EQ(ModeOf(dir.filePath("sub")), 0700u);

  const QString old = ConfigFilePath(dir.path() + QLatin1Char('/'));
  { QFile(old).open(QIODevice::WriteOnly); }
  ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0644), 0);
  ASSERT_EQ(WriteConfigFile(old, source), QString());
  EXPECT_EQ(ModeOf(old), 0600u);
  EXPECT_GT(QFile(old).size(), 0);
}

}  // namespace
