/*
 * Holds the wording of the tags and splices one into a line of text. ApplyTag cuts the line at
 * clamped, 0-based positions and works on a copy, so the caller puts the result back.
 */
#include "HtmlTags.h"

#include <algorithm>

// 9 is the length of <A HREF=" and leaves the caret between the quotes.
HtmlTag LinkTag() { return {QStringLiteral("<A HREF=\"\">"), QStringLiteral("</A>"), 9, true}; }
HtmlTag BoldTag() { return {QStringLiteral("<B>"), QStringLiteral("</B>"), 3, true}; }
HtmlTag UnderlineTag() { return {QStringLiteral("<U>"), QStringLiteral("</U>"), 3, true}; }
HtmlTag ItalicTag() { return {QStringLiteral("<I>"), QStringLiteral("</I>"), 3, true}; }
HtmlTag BreakTag() { return {QStringLiteral("<BR>"), QString(), 4, false}; }
HtmlTag FontColorTag(const QString& colour) {
  return {QStringLiteral("<FONT COLOR=\"#%1\">").arg(colour), QStringLiteral("</FONT>"), 14, true};
}

TaggedLine ApplyTag(const HtmlTag& tag, const QString& line, int caret, int selectionFrom, int selectionTo) {
  const auto at = [&line](int column) { return std::clamp<qsizetype>(column - 1, 0, line.size()); };
  if (!tag.WrapsSelection || selectionFrom == selectionTo) {
    const qsizetype insert = at(caret);
    return {line.left(insert) + tag.Open + tag.Close + line.mid(insert), caret + tag.Offset};
  }
  // Bold on "abc" with columns 4 and 2 gives "a<B>bc</B>" and caret 5, on the b.
  const int from = std::min(selectionFrom, selectionTo), to = std::max(selectionFrom, selectionTo);
  const qsizetype start = at(from), end = at(to);
  return {line.left(start) + tag.Open + line.mid(start, end - start) + tag.Close + line.mid(end), from + tag.Offset};
}
