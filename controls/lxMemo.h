// The data-bound memo: shows one field of a data source's current record as lines, writes every
// change straight back, and browses the records with Page Up and Page Down.
//
// A record's text separates its lines with CR LF; a lone CR or LF inside a line shows as the
// symbol ␍ or ␊. An edit takes only the changed characters from the document, so every character
// the user did not touch goes back exactly as the record held it. Text() and SetText() work on
// the record's form.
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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Show(const QString& text);
  void WriteBack();
  void Remember(const QString& text);

  TlxFieldLink Link_;
  // The text last shown or written, and the document's raw text at that moment: while the
  // document still holds that, Text() gives back exactly what was shown.
  QString Loaded_;
  QString Shown_;
  bool Stale_ = false;    // hidden: Loaded_ is the text, the document is laid out when shown
  bool Showing_ = false;  // the document is being given Loaded_
};
