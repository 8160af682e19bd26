// What the program reads from an FTP server's own words: reply codes, the sizes of SIZE and MLST
// replies, the features of FEAT and the files of an MLSD listing. All of it is input the server
// controls; plain functions, safe on any thread.
#pragma once

#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// A file's size and the time of its last change (MDTM or the modify fact) as the server reports
// them: -1 and empty for what it reports none of.
struct FtpFileStamp {
  qint64 Size = -1;
  QByteArray Modified;
};
using FtpFolderStamps = std::unordered_map<std::string, FtpFileStamp>;

// The reply code at the start of a server line, or 0.
int FtpReplyCode(const QByteArray& line);
// The size a SIZE reply ("213 1234") or an MLST fact line (" size=1234;type=file; name") gives, or
// -1 where none gives a size of 0 or more.
qint64 FtpReportedSize(const QList<QByteArray>& replies);
// Whether FEAT's reply names MLST with both the size and the modify fact.
bool FtpListsFacts(const QList<QByteArray>& featureReplies);
// The plain files of an MLSD listing that give both a size and a time, by name; other lines and
// entries are left out.
FtpFolderStamps FtpReadFactListing(const QByteArray& listing);
