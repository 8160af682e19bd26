// What a transfer hands on while it runs on the session's thread: the dialogue lines waiting for
// the window's thread, and a download's bytes on their way to its file.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// The dialogue lines that curl's thread has given and the window's thread not yet shown: a burst
// of lines reaches the window in one queued call instead of one call each. Safe on any thread.
class DialogueLines {
 public:
  // True for the first line since the last TakeAll: a call to show them is then due.
  bool Add(QByteArray line);
  std::vector<QByteArray> TakeAll();

 private:
  std::mutex Mutex_;
  std::vector<QByteArray> Lines_;
};

// A download kept in memory and written to its file on a thread of its own as it arrives, so that
// the transfer never waits for the disk. The bytes move in memory only while that thread is idle.
// Fed from the session's thread; its own thread is joined in Finish.
class PageSpool {
 public:
  PageSpool(QIODevice& file, QByteArray& bytes) : File_(file), Bytes_(bytes) {}
  ~PageSpool() { Finish(false); }
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;

  // False when no thread can be had: the caller writes the file itself.
  bool Start();
  bool Started() const { return Thread_.joinable(); }
  // Adds a part of the download, the room for expected bytes made at the first; false once the file
  // refused a write, with the system's error number in failure.
  bool Append(const char* data, qsizetype count, qint64 expected, int& failure);
  // Ends the thread, once every byte is written when all is set; false, with the system's error
  // number in failure, when the file refused a write.
  bool Finish(bool all, int* failure = nullptr);

 private:
  void Drain();

  QIODevice& File_;
  QByteArray& Bytes_;
  std::thread Thread_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  qsizetype Written_ = 0;  // the bytes the file holds
  bool Writing_ = false;   // the thread is reading the bytes
  bool Done_ = false;
  bool Dropped_ = false;  // what is not written yet is not wanted
  bool Failed_ = false;
  int Failure_ = 0;
};
