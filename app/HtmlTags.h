// The six tag buttons of the news HTML editor: what each inserts, and where the caret goes.
#pragma once

#include <QString>

struct HtmlTag {
  QString Open;  // inserted before a selection, or at the caret with Close after it
  QString Close;
  int Offset;           // caret moves right by this from the insertion point
  bool WrapsSelection;  // false: a selection is ignored and the tag goes in at the caret
};

HtmlTag LinkTag();
HtmlTag BoldTag();
HtmlTag UnderlineTag();
HtmlTag ItalicTag();
HtmlTag BreakTag();
// colour: six upper-case hex digits, "000000" for black.
HtmlTag FontColorTag(const QString& colour);

struct TaggedLine {
  QString Line;
  int Caret;  // 1-based column
};

// The caret's line with the tag applied. Columns are 1-based; an insertion past the end of the
// line goes to its end. selectionFrom/To are the selection's columns on this line (either
// order), or 0 for no selection.
TaggedLine ApplyTag(const HtmlTag& tag, const QString& line, int caret, int selectionFrom = 0, int selectionTo = 0);
