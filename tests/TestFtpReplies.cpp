/*
 * Feeds literal FTP reply lines and a fact listing to the reply-parsing functions and checks the
 * size, file stamps, reply code or fact support each one reads out of them, with no server or
 * network involved.
 */
#include <gtest/gtest.h>

#include "FtpReplies.h"
#include "QtPrinters.h"

TEST(FtpReplies, SizesComeFromSizeRepliesAndFactLinesAndNeverBelowZero) {
  struct Case {
    QList<QByteArray> replies;
    qint64 size;
  };
  const Case cases[] = {
      {{"213 1234"}, 1234},
      {{"213 1234 "}, 1234},
      {{"250-Listing index.html", " Type=file;Size=99;Modify=20260102030405; index.html", "250 End"}, 99},
      {{"213 -5"}, -1},  // a size below zero is none, not a failure code
      {{"213 -2", " size=7;type=file; index.html"}, 7},
      {{"213 many"}, -1},
      {{"550 No such file"}, -1},
      {{}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpReportedSize(c.replies), c.size) << c.replies.join('|').toStdString();
}

TEST(FtpReplies, AListingGivesThePlainFilesWithASizeAndATime) {
  // Five of the seven lines add nothing: the directory, the negative size, the missing size, the
  // repeated name and the garbage. Fact names match in either case, and a bare line feed ends a
  // line too.
  const FtpFolderStamps files = FtpReadFactListing(
      "type=file;size=1234;modify=20260102030405; index.html\r\n"
      "type=dir;modify=20260102030405; images\r\n"
      "type=file;size=-3;modify=20260102030405; minus.html\r\n"
      "type=file;modify=20260102030405; nosize.html\r\n"
      "Type=File;Size=5;Modify=20260102030406; with space.html\n"
      "type=file;size=9;modify=20260102030407; index.html\r\n"
      "garbage\r\n");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at("index.html").Size, 1234);  // the first line of a name stands
  EXPECT_EQ(files.at("index.html").Modified, QByteArray("20260102030405"));
  EXPECT_EQ(files.at("with space.html").Size, 5);
}

TEST(FtpReplies, CodesComeOnlyFromThreeLeadingDigits) {
  EXPECT_EQ(FtpReplyCode("226 Transfer complete"), 226);
  EXPECT_EQ(FtpReplyCode("211-Features:"), 211);
  EXPECT_EQ(FtpReplyCode(" MLST size*;"), 0);
  EXPECT_EQ(FtpReplyCode("22"), 0);
  EXPECT_EQ(FtpReplyCode("2x6 no"), 0);
  // An asterisk marks a fact as switched on. The second list lacks modify, so it is not enough.
  EXPECT_TRUE(FtpListsFacts({"211-Features:", " MLST size*;modify*;type*;", "211 End"}));
  EXPECT_FALSE(FtpListsFacts({"211-Features:", " MLST type*;size*;", "211 End"}));
}
