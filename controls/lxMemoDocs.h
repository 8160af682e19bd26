// The documents a memo keeps for the texts it is likely to show next (the records beside the
// current one, and the one it has just left), each filled in a thread of its own and laid out while
// the event loop is idle: the memo then shows a big text by swapping its document in, not by laying
// the text out while the user waits. A document is only ever handed out for exactly the text it
// was built from.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

class QFont;
class QTextDocument;

// A record's text as the memo's document holds it: CR LF ends a line, a lone CR or LF stays in
// its line as the symbol ␍ or ␊.
QString TlxMemoDisplayed(const QString& text);

// A document and the texts it stands for: the record's text it was built from (Loaded) and the
// document's own raw text (Shown).
struct TlxMemoPage {
  std::unique_ptr<QTextDocument> Document;
  QString Loaded;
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
  // undo in it: the one kept or being built for it, finished now, or a new one.
  TlxMemoPage Take(const QString& loaded);
  // A document the memo no longer shows, kept for when its text comes back if it still shows
  // exactly page.Loaded (a big one), otherwise freed while idle.
  void Keep(TlxMemoPage page);
  // Soon after: asks `wanted` for the texts to have ready (big ones only, most wanted first),
  // drops the documents of other texts and starts filling the missing ones.
  void Prepare(std::function<std::vector<QString>()> wanted);
  // Drops every document kept or being built.
  void Clear();

 private:
  struct Look;
  struct Building;
  TlxMemoPage Start(const QString& loaded) const;
  void Finish(TlxMemoPage& page) const;
  void Step();

  std::function<const QTextDocument&()> Model_;
  std::function<QFont()> Font_;
  std::vector<TlxMemoPage> Kept_;
  std::vector<std::unique_ptr<Building>> Builds_;
  std::vector<std::unique_ptr<Building>> Abandoned_;  // no longer wanted, their threads not done yet
  std::vector<std::unique_ptr<QTextDocument>> Dropping_;  // freed one per idle slice
  std::function<std::vector<QString>()> Wanted_;
  std::vector<QString> Queue_;
  bool Behind_ = false;  // the last big text taken had no document ready
  QTimer Idle_;
};
