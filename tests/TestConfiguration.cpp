// The configuration file: an unreadable one is kept aside, each under a name of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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
