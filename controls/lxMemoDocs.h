// The documents a memo keeps for the texts it is likely to show next (the records beside the
// current one, and the ones it has just left), each converted from the record's bytes, filled and
// given its layout in a thread of its own: the memo then shows a big text by swapping its document
// in, not by laying the text out while the user waits. A document is only ever handed out for
// exactly the text it was built from.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QFont;
class QTextDocument;
class TlxTextCodec;

// A record's text as the memo's document holds it: CR LF ends a line, a lone CR or LF stays in
// its line as the symbol ␍ or ␊.
QString TlxMemoDisplayed(const QString& text);

// A document and the texts it stands for: the record's text it was built from (Loaded), the
// record's bytes that text came from when they are known (Bytes, otherwise empty) and the
// document's own raw text (Shown).
struct TlxMemoPage {
  std::unique_ptr<QTextDocument> Document;
  QString Loaded;
  std::string Bytes;
  QString Shown;
};

class TlxMemoDocuments {
 public:
  // model: the memo's document, whose options, font and undo setting every new document copies.
  explicit TlxMemoDocuments(std::function<const QTextDocument&()> model, std::function<QFont()> font);
  ~TlxMemoDocuments();
  TlxMemoDocuments(const TlxMemoDocuments&) = delete;
  TlxMemoDocuments& operator=(const TlxMemoDocuments&) = delete;

  // The complete document for `loaded` (a record's text, its lines ending in CR LF), nothing to
  // undo in it: the one kept or being built for it (found by the record's `bytes` when given),
  // finished now, or a new one.
  TlxMemoPage Take(const QString& loaded, std::string_view bytes = {});
  // A document the memo no longer shows, kept for when its text comes back if it still shows
  // exactly page.Loaded (a big one), otherwise freed once the switch has been painted.
  void Keep(TlxMemoPage page);
  // At the next turn of the event loop: asks `wanted` for the bytes of the records to have ready
  // (big ones only, most wanted first; they need to stay valid only during the call's turn), drops
  // the documents of other records and starts filling the missing ones from copies, their texts
  // converted by `codec` in the threads (it must outlive them).
  void Prepare(std::function<std::vector<std::string_view>()> wanted, const TlxTextCodec& codec);
  // Drops every document kept or being built.
  void Clear();

 private:
  struct Look;
  struct Building;
  void Step();

  std::function<const QTextDocument&()> Model_;
  std::function<QFont()> Font_;
  std::vector<TlxMemoPage> Kept_;
  std::vector<std::unique_ptr<Building>> Builds_;
  std::vector<std::unique_ptr<Building>> Abandoned_;      // no longer wanted, their threads not done yet
  std::vector<std::unique_ptr<QTextDocument>> Dropping_;  // freed one per slice of the event loop
  std::function<std::vector<std::string_view>()> Wanted_;
  const TlxTextCodec* Codec_ = nullptr;
  std::vector<std::string> Queue_;
  QElapsedTimer Switched_;  // since the last document was taken
  bool Behind_ = false;     // that document was not ready
  QTimer Idle_;
};
