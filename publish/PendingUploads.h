// The temporary files that uploads left or may have left on servers: each name is written down
// before its upload starts and kept until the server says the file is gone, so that a cut
// connection or a killed program never leaves a half page readable beside the real one for good.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

class PendingUploads {
 public:
  // The list is the file "uploads-pending" in folder; without a folder nothing is kept.
  explicit PendingUploads(const QString& folder);

  const QString& Path() const { return Path_; }
  // The names pending on server (a key that names the server and the account), oldest first.
  // False, with reason, when the list cannot be read.
  bool Names(const QByteArray& server, std::vector<std::string>& names, QString& reason) const;
  // Writes the name down, or forgets it; false, with reason, when the list cannot be written.
  bool Add(const QByteArray& server, const std::string& name, QString& reason);
  bool Remove(const QByteArray& server, const std::string& name, QString& reason);

 private:
  struct Entry {
    QByteArray Server;
    QByteArray Name;
  };
  bool Read(std::vector<Entry>& entries, QString& reason) const;
  bool Write(const std::vector<Entry>& entries, QString& reason) const;

  QString Path_;
};
