// The data-bound memo: shows one field of a data source's current record as lines, writes every
// change straight back, and browses the records with Page Up and Page Down.
//
// A record's text separates its lines with CR LF; a lone CR or LF inside a line shows as the
// symbol ␍ or ␊. An edit takes only the changed characters from the document, so every character
// the user did not touch goes back exactly as the record held it. Text() and SetText() work on
// the record's form.
//
// Every text is shown in a document of its own that is swapped in; the documents of big texts
// beside the current record are built in threads, so browsing onto one does not lay it out then.
//
// For subclasses (the flat memo builds on this class): the binding switches the widget's own
// Enabled directly, so changeEvent(QEvent::EnabledChange) reports it; Loaded, LoadValue,
// keyPressEvent and event are virtual.
#pragma once

#include <string>
#include <string_view>

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include "lxDBLink.h"
#include "lxDBSour.h"
#include "lxMemoDocs.h"

class TlxCustomMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TlxCustomMemo(QWidget* parent = nullptr);

  TlxDBSource* DBSource() const { return Link_.Source(); }
  void SetDBSource(TlxDBSource* source) { Link_.SetSource(source); }
  const std::string& DBField() const { return Link_.Field(); }
  void SetDBField(std::string_view field) { Link_.SetField(field); }

  // True only while the memo copies its value from or to the source.
  bool Syncing() const { return Link_.Syncing(); }

  // The whole text with CR LF between the lines, as a record holds it.
  QString Text() const;
  void SetText(const QString& text);

  // End of building the form: attaches to the source set before (registers once only).
  virtual void Loaded() { Link_.Attach(); }

 protected:
  // Reloads the field of the current record, or goes empty and disabled without one.
  virtual void LoadValue();

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Show(const QString& text, std::string_view bytes = {});
  void Present(TlxMemoPage page);
  void PrepareNeighbours();
  void WriteBack();
  void Remember(const QString& text);

  TlxFieldLink Link_;
  TlxMemoDocuments Pages_;
  // The text last shown or written, and the document's raw text at that moment: while the
  // document still holds that, Text() gives back exactly what was shown.
  QString Loaded_;
  QString Shown_;
  QString DocLoaded_;      // the text the document was given; Loaded_ too unless Stale_
  std::string DocBytes_;   // the record's bytes DocLoaded_ came from, when known
  bool InSync_ = false;    // the document has not changed since Shown_ was taken
  bool Stale_ = false;     // hidden: Loaded_ is the text, the document is laid out when shown
  bool Showing_ = false;   // the document is being given Loaded_
  bool Changing_ = false;  // the document is reporting a change
  int Row_ = -1;           // the record shown last, and the direction browsing took to it
  int Step_ = 1;
};
