// A device that takes a given number of bytes and then refuses every write, like a full disk.
#pragma once

#include <QIODevice>

class FailDevice : public QIODevice {
 public:
  explicit FailDevice(qint64 accepted) : Accepted_(accepted) {}

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 length) override {
    if (Written_ >= Accepted_) return -1;
    const qint64 taken = std::min(length, Accepted_ - Written_);
    Written_ += taken;
    return taken;
  }

 private:
  qint64 Accepted_;
  qint64 Written_ = 0;
};
