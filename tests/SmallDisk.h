// A small disk of its own for a test: a tmpfs of a few kilobytes mounted on a temporary folder,
// so that writes meet a full disk as they do on a user's machine. Mounting needs root.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

class SmallDisk {
 public:
  explicit SmallDisk(int kilobytes) {
    if (::geteuid() != 0) {
      Why_ = QStringLiteral("mounting a small disk needs root");
      return;
    }
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), Folder_.path()});
    Mounted_ = mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    if (!Mounted_) Why_ = QStringLiteral("mount failed: ") + QString::fromLocal8Bit(mount.readAllStandardError());
  }
  ~SmallDisk() {
    if (Mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), Folder_.path()});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return Mounted_; }
  const QString& Why() const { return Why_; }
  QString Path(const QString& name) const { return Folder_.filePath(name); }

  // Fills what is left of the disk, but for `spare` bytes.
  void Fill(qint64 spare = 0) const {
    QFile filler(Path(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly)) return;
    const QByteArray block(512, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    if (spare > 0) filler.resize(std::max<qint64>(0, filler.size() - spare));
  }

 private:
  QTemporaryDir Folder_;
  bool Mounted_ = false;
  QString Why_;
};
