#include "LinkPages.h"

#include <optional>

namespace {

constexpr std::string_view kHrefStart = "<A HREF=\"";
constexpr std::string_view kHrefEnd = "\">";
constexpr std::string_view kAnchorClose = "</A>";
constexpr std::string_view kTitleMarker = "<!-- TITLE -->";
// A link that is not enabled stays in the page inside a comment; "%" and ">" are escaped so
// that nothing in the link can end the comment early.
constexpr std::string_view kDisabledStart = "<!-- DISABLED ";
constexpr std::string_view kDisabledEnd = " -->";
constexpr std::string_view kEnabled = "TRUE";

// Per link line: the markup around the four values and a line end, rounded up; only sizes the
// output buffer.
constexpr std::size_t kLinkMarkup = 32;

constexpr const char* kLinkFields[] = {"Title", "ShortText", "Link", "Description", "Enabled"};

std::string NoLinkTable(int row) { return "row " + std::to_string(row) + " of the page list has no link table"; }

// Takes the text before the first occurrence of marker off the front of rest (empty when there
// is none), and the marker with it; a missing marker is removed as if it had been there.
std::string_view TakeUntil(std::string_view& rest, std::string_view marker) {
  const std::size_t end = rest.find(marker);
  const std::string_view taken = end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
  rest = Columns(rest, taken.size() + marker.size());
  return taken;
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '%')
      out += "%25";
    else if (c == '>')
      out += "%3E";
    else
      out += c;
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view code = text.substr(i, 3);
    if (code == "%25" || code == "%3E") {
      out += code == "%25" ? '%' : '>';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The link line inside a disabled link's comment, or empty when the line is no such comment.
std::string DisabledLinkLine(std::string_view line) {
  if (line.size() < kDisabledStart.size() + kDisabledEnd.size() || !line.starts_with(kDisabledStart) ||
      !line.ends_with(kDisabledEnd))
    return {};
  return Unescape(line.substr(kDisabledStart.size(), line.size() - kDisabledStart.size() - kDisabledEnd.size()));
}

void StoreLink(TlxDBData& links, std::string_view title, std::string_view line, std::string_view enabled) {
  std::string_view rest = line.substr(kHrefStart.size());
  const std::string_view link = TakeUntil(rest, kHrefEnd);
  const std::string_view shortText = TakeUntil(rest, kAnchorClose);
  const int row = links.AppendRecord();
  links.SetValueAt("Title", row, title);
  links.SetValueAt("Link", row, link);
  links.SetValueAt("ShortText", row, shortText);
  links.SetValueAt("Description", row, rest);
  links.SetValueAt("Enabled", row, enabled);
  links.SetModified(false);
}

std::string LinkLine(const TlxDBData& links, int row) {
  std::string line(kHrefStart);
  line += links.GetValueAt("Link", row);
  line += kHrefEnd;
  line += links.GetValueAt("ShortText", row);
  line += kAnchorClose;
  line += links.GetValueAt("Description", row);
  return line;
}

void AddIndexEntry(TlxDBSource& lfSource, std::string_view line, QObject* pageOwner) {
  std::string_view rest = line.substr(kHrefStart.size());
  const std::string_view fileName = TakeUntil(rest, "\"");
  // The character after the closing quote, normally ">", goes with it.
  rest = Columns(rest, 1);
  const std::string_view title = TakeUntil(rest, kAnchorClose);
  AppendLinkPageRow(lfSource, pageOwner, title, fileName);
}

}  // namespace

int AppendLinkPageRow(TlxDBSource& lfSource, QObject* pageOwner, std::string_view title, std::string_view fileName) {
  const int row = lfSource.Append();
  lfSource.SetValue("Filename", fileName);
  lfSource.SetValue("Title", title);
  if (TlxField* slot = lfSource.FieldByName("DataTable")) {
    auto* links = new TlxDBData(pageOwner);
    slot->SetAsObject(links);
    for (const char* field : kLinkFields) links->AddField(field);
  }
  return row;
}

void DefineLinkFileFields(TlxDBSource& lfSource) {
  DefinePageFields(lfSource, {"Title", "Filename", "DataTable", "Before", "After"});
}

void DefineLinkFields(TlxDBSource& linkSource) {
  for (const char* field : kLinkFields) linkSource.DBFields().Add(field);
}

PageResult ReadLinkIndexData(std::string_view page, TlxDBSource& lfSource, QObject* pageOwner) {
  // No hold on the refresh here: the page list on screen follows the index row by row.
  PageResult result;
  PageLines lines(page);
  PageLine line;
  if (!FindStartMarker(lines, line)) {
    result.Problems.push_back(MissingStartMarker(page));
    return result;
  }
  while (lines.Next(line)) {
    if (line.Text.starts_with(kHrefStart))
      AddIndexEntry(lfSource, line.Text, pageOwner);
    else if (line.Text == kEndMarker)
      return result;
  }
  result.Problems.push_back(MissingEndMarker());
  return result;
}

TlxDBData* LinkPageData(const TlxDBSource& lfSource, int row) {
  // Rows past the end would reach the last row.
  if (row < 0 || row >= lfSource.RecordCount()) return nullptr;
  const TlxField* slot = lfSource.FieldAt(row, "DataTable");
  return slot ? qobject_cast<TlxDBData*>(slot->GetAsObject()) : nullptr;
}

PageResult ReadLinkPageData(std::string_view page, TlxDBSource& lfSource, int row) {
  PageResult result;
  TlxDBData* links = LinkPageData(lfSource, row);
  if (!links) {
    result.Problems.push_back(NoLinkTable(row));
    return result;
  }
  TlxControlsDisabled hold(lfSource);
  PageLines lines(page);
  PageLine line;
  const bool started = FindStartMarker(lines, line);
  // Without a start marker the whole page is head, so writing it back changes nothing.
  lfSource.SetValueAt(row, "Before", page.substr(0, started ? line.Next : page.size()));
  std::string_view after;
  if (!started) {
    result.Problems.push_back(MissingStartMarker(page));
  } else {
    std::string_view title;
    bool ended = false;
    std::string_view dropped;  // the first line of the block that the writer would not write back
    // The first title or link line the writer would write otherwise: a heading without a link
    // under it, a heading repeated, a link line it would complete. Only where that changes what
    // a browser shows does it keep the page from being posted.
    std::optional<PageLine> reshaped, heading;
    bool linked = true;  // a link stands under the last heading
    const auto reshapedAt = [&reshaped](const PageLine& at) {
      if (!reshaped) reshaped = at;
    };
    while (!ended && lines.Next(line)) {
      const std::string_view text = line.Text;
      if (text.starts_with(kTitleMarker)) {
        const std::string_view next = text.substr(kTitleMarker.size());
        if (!linked && heading) reshapedAt(*heading);
        if (next == title) reshapedAt(line);
        title = next;
        heading = line;
        linked = false;
      } else if (text.starts_with(kHrefStart)) {
        StoreLink(*links, title, text, kEnabled);
        if (LinkLine(*links, links->RecordCount() - 1) != text) reshapedAt(line);
        linked = true;
      } else if (const std::string hidden = DisabledLinkLine(text); hidden.starts_with(kHrefStart)) {
        StoreLink(*links, title, hidden, {});
        linked = true;
      } else {
        ended = text == kEndMarker;
        if (!ended && dropped.empty() && text.find_first_not_of(" \t") != std::string_view::npos) dropped = text;
      }
    }
    if (ended && !linked && heading) reshapedAt(*heading);
    // Written back, such a page would lose that line: it is shown but never uploaded.
    if (ended && !dropped.empty())
      result.Problems.push_back("the link block holds a line that is not a link the editor can keep: \"" +
                                std::string(dropped.substr(0, 120)) + (dropped.size() > 120 ? "...\"" : "\""));
    if (ended)
      after = page.substr(line.Begin);
    else
      result.Problems.push_back(MissingEndMarker());
    if (ended && dropped.empty() && reshaped) {
      lfSource.SetValueAt(row, "After", after);
      if (ShownText(page) != ShownText(BuildLinkPage(lfSource, row)))
        result.Problems.push_back("a post would change what the page shows: line " + std::to_string(reshaped->Number) +
                                  " \"" + std::string(reshaped->Text.substr(0, 120)) +
                                  (reshaped->Text.size() > 120 ? "..." : "") +
                                  "\" would not be written back as it stands");
    }
  }
  lfSource.SetValueAt(row, "After", after);
  return result;
}

std::string BuildLinkPage(const TlxDBSource& lfSource, int row) {
  const TlxDBData* links = LinkPageData(lfSource, row);
  if (!links) return {};
  const std::string before = lfSource.GetValueAt(row, "Before");
  const std::string after = lfSource.GetValueAt(row, "After");
  const std::string_view lineEnd = PageLineEnd(before);
  const int count = links->RecordCount();

  std::string out;
  out.reserve(before.size() + after.size() + static_cast<std::size_t>(count) * kLinkMarkup);
  out += before;
  std::string lastTitle;
  for (int r = 0; r < count; ++r) {
    std::string title = links->GetValueAt("Title", r);
    if (title != lastTitle) {
      if (!lastTitle.empty()) out += lineEnd;
      out += kTitleMarker;
      out += title;
      out += lineEnd;
      lastTitle = std::move(title);
    }
    const std::string link = LinkLine(*links, r);
    if (links->GetValueAt("Enabled", r) == kEnabled) {
      out += link;
    } else {
      out += kDisabledStart;
      out += Escape(link);
      out += kDisabledEnd;
    }
    out += lineEnd;
  }
  out += after;
  return out;
}

PageResult WriteLinkPage(const TlxDBSource& lfSource, int row, const QString& path, PageFileKind kind) {
  if (LinkPageData(lfSource, row)) return WritePageFile(path, BuildLinkPage(lfSource, row), kind);
  PageResult result;
  result.Problems.push_back(NoLinkTable(row));
  return result;
}

PageResult ReadLinkIndex(const QString& path, TlxDBSource& lfSource, QObject* pageOwner) {
  return ReadPageFile(path, [&](std::string_view page) { return ReadLinkIndexData(page, lfSource, pageOwner); });
}

PageResult ReadLinkPage(const QString& path, TlxDBSource& lfSource, int row) {
  return ReadPageFile(path, [&](std::string_view page) { return ReadLinkPageData(page, lfSource, row); });
}
