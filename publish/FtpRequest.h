// One curl transfer of the FTP client: what it does, the files it reads or writes, its time-out
// watch and progress, and what the dialogue showed. Made and read on the window's thread; while it
// runs, curl's callbacks fill it on the session's thread, and the window's thread only waits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <curl/curl.h>

#include "FailureText.h"
#include "PageSpool.h"

class PostBox;
class QIODevice;

// Log lines are text: UTF-8 where the bytes are UTF-8, each byte a character otherwise.
QString FtpLogText(const QByteArray& bytes);

// What a running request reads of its client and where it hands its lines and progress: set before
// the transfer starts and only read while it runs.
struct FtpRequestContext {
  CURL* Handle = nullptr;
  PostBox* Box = nullptr;
  std::function<void(const QByteArray& line)> Show;       // run through Box
  std::function<void(qint64 done, qint64 total)> Report;  // run through Box
  const std::atomic<bool>* Cancelled = nullptr;
  const std::atomic<bool>* Interrupted = nullptr;
  qint64 MaxPageSize = 0;
  QString Limit;  // MaxPageSize in words
};

struct FtpRequest {
  FtpRequest() = default;
  ~FtpRequest();
  FtpRequest(const FtpRequest&) = delete;
  FtpRequest& operator=(const FtpRequest&) = delete;

  enum Kind { Login, Download, Upload, Commands, Goodbye };
  Kind What = Login;
  std::string Path;                 // server path of the transfer; empty for the login folder
  std::vector<std::string> Before;  // commands sent before the transfer
  std::vector<std::string> After;   // commands sent after a successful transfer
  QIODevice* Target = nullptr;
  QByteArray* Copy = nullptr;  // a download's bytes, kept as well as written to Target
  PageSpool* Spool = nullptr;  // writes Copy to Target beside the transfer; none for a small page
  QIODevice* Source = nullptr;

  FtpRequestContext Context;
  // Shared with the queued calls that show them, which may run after the request has ended.
  std::shared_ptr<DialogueLines> Lines = std::make_shared<DialogueLines>();
  char Error[CURL_ERROR_SIZE] = {};
  CURLcode Result = CURLE_OK;
  QByteArray LastSent;
  int LastCode = 0;                 // the code of the last reply
  QByteArray LastReply;             // and its line
  QByteArray Modified;              // the time an MDTM reply gave
  QList<QByteArray> Replies;        // every line the server sent
  bool RenameFromAccepted = false;  // RNFR answered 350; over SFTP, a rename the server refused
  bool QuitAccepted = false;        // QUIT answered 221
  bool OpeningData = false;         // between curl's note of a data connection and the next line
  long Seconds = 0;                 // the time-out; 0 waits for ever
  std::atomic<std::chrono::steady_clock::rep> LastActivity{0};
  curl_off_t Moved = 0;
  curl_off_t MovedAtMark = 0;  // the bytes moved when the time-out last started counting
  qint64 Written = 0;          // the bytes a download gave its file
  int WriteErrno = 0;          // the system's error number when its file refused them
  qint64 Expected = -1;        // the size the server reported for a download, -1 when none
  qint64 Listed = -1;          // the size a folder listing gave for a download, -1 when none
  bool Listing = false;        // a folder listing (MLSD) rather than a file
  QString Refused;             // why a download was stopped on this side (too large, no room)
  FailureCause RefusedFor = FailureCause::Unknown;
  bool PeerRefused = false;  // the server's certificate or host key did not check out
  std::atomic<bool> TimedOut{false};
  bool Shielded = false;     // not cut short by the user's interrupt
  bool Interrupted = false;  // ended by the user's interrupt
  bool Reports = false;      // a download or an upload, whose progress the window shows
  std::chrono::steady_clock::time_point LastReport;

  // Hands the request's callbacks, commands and kind to the handle, with a time-out of seconds.
  void Prepare(CURL* handle, long seconds);
  // Why the request failed, in the server's words where it gave any; its kind; and the server's or
  // curl's own words without the program's.
  QString Reason() const;
  FailureCause Cause() const;
  QString Words() const;

 private:
  static int Debug(CURL*, curl_infotype type, char* data, size_t size, void* context);
  void Take(curl_infotype type, QByteArray line);
  void Heard(const QByteArray& line);
  static size_t Write(char* data, size_t, size_t count, void* context);
  bool RefusesSize();
  qint64 FreeSpace() const;
  static size_t Read(char* data, size_t size, size_t count, void* context);
  static int Progress(void* context, curl_off_t toDownload, curl_off_t downloaded, curl_off_t toUpload,
                      curl_off_t uploaded);
  void Moving(curl_off_t moved, curl_off_t toDownload, curl_off_t toUpload);
  void Stirred() { LastActivity = std::chrono::steady_clock::now().time_since_epoch().count(); }

  curl_slist* BeforeList_ = nullptr;
  curl_slist* AfterList_ = nullptr;
};
