/*
 * Keeps pairs of server and file name in a small text file, one pair a line, so that they outlast
 * the program. Add and Remove hold nothing in memory between calls: each reads the whole list,
 * changes it and writes it back, and stops when the read fails, so that an unreadable list is not
 * overwritten. With an empty path both succeed and keep nothing, and Names gives none.
 */
#include "PendingUploads.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "PageText.h"

namespace {

// A list of a few names: anything larger is not one of ours.
constexpr qint64 kLargestList = qint64(1) << 20;

// Names are bytes and may hold any of them: each field is kept percent-encoded, a tab between them.
QByteArray Encoded(const QByteArray& field) { return field.toPercentEncoding(); }

}  // namespace

PendingUploads::PendingUploads(const QString& folder)
    : Path_(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("uploads-pending"))) {}

bool PendingUploads::Read(std::vector<Entry>& entries, QString& reason) const {
  entries.clear();
  if (Path_.isEmpty() || !QFileInfo::exists(Path_)) return true;
  if (!PlainFileOrNone(Path_, reason)) return false;  // a link planted there is never followed
  QFile file(Path_);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = file.errorString();
    return false;
  }
  if (file.size() > kLargestList) {
    reason = QStringLiteral("it holds %1 bytes, more than a list of uploads can").arg(file.size());
    return false;
  }
  const QByteArray text = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    reason = file.errorString();
    return false;
  }
  // The text after the last newline is an empty piece and is skipped here, as is a line with no
  // tab or with nothing before it.
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0) continue;
    entries.push_back(
        {QByteArray::fromPercentEncoding(line.left(tab)), QByteArray::fromPercentEncoding(line.mid(tab + 1))});
  }
  return true;
}

bool PendingUploads::Write(const std::vector<Entry>& entries, QString& reason) const {
  if (!PlainFileOrNone(Path_, reason)) return false;
  // An empty list is kept as no file at all, which Read takes as no entries; a file already absent
  // counts as success.
  if (entries.empty()) {
    if (!QFileInfo::exists(Path_) || QFile::remove(Path_)) return true;
    reason = QStringLiteral("it could not be removed");
    return false;
  }
  QByteArray text;
  // Encoding turns a tab or newline inside a field into %09 or %0A, so neither can be mistaken for
  // the separators that Read splits at.
  for (const Entry& entry : entries) text += Encoded(entry.Server) + '\t' + Encoded(entry.Name) + '\n';
  // Which servers the user posts to is the user's own business: the list is private.
  return WritePrivateFile(Path_, text, reason);
}

bool PendingUploads::Names(const QByteArray& server, std::vector<std::string>& names, QString& reason) const {
  names.clear();
  std::vector<Entry> entries;
  if (!Read(entries, reason)) return false;
  for (const Entry& entry : entries)
    if (entry.Server == server) names.push_back(entry.Name.toStdString());
  return true;
}

bool PendingUploads::Add(const QByteArray& server, const std::string& name, QString& reason) {
  if (Path_.isEmpty()) return true;
  std::vector<Entry> entries;
  if (!Read(entries, reason)) return false;
  entries.push_back({server, QByteArray::fromStdString(name)});
  return Write(entries, reason);
}

bool PendingUploads::Remove(const QByteArray& server, const std::string& name, QString& reason) {
  if (Path_.isEmpty()) return true;
  std::vector<Entry> entries;
  if (!Read(entries, reason)) return false;
  const QByteArray wanted = QByteArray::fromStdString(name);
  // Add does not look for duplicates, so every entry equal to this pair goes at once; without a
  // match the file is left untouched.
  const auto gone = std::remove_if(entries.begin(), entries.end(),
                                   [&](const Entry& entry) { return entry.Server == server && entry.Name == wanted; });
  if (gone == entries.end()) return true;
  entries.erase(gone, entries.end());
  return Write(entries, reason);
}
