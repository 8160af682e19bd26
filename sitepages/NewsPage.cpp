#include "NewsPage.h"

#include "PageEncoding.h"
#include "lxDBData.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>

#include "WorkCrew.h"

namespace {

constexpr std::string_view kDateMarker = "<!-- DATE:";
constexpr std::string_view kTextMarker = "<!-- TEXT -->";
constexpr std::string_view kSublineMarker = "<!-- SUBLINE -->";
constexpr std::string_view kAnchorStart = "<A NAME=\"";
constexpr std::string_view kAnchorEnd = "\"></A>";

// A page is written to its file in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

void Log(const PageLog& log, const char* line) {
  if (log) log(line);
}

std::string SublineMissing(int line) {
  return "the item starting on line " + std::to_string(line) + " has no subline line \"" + std::string(kSublineMarker) +
         "\"";
}

// Quotes where the shown text of a post would first differ from the page's.
std::string ShowsOtherText(std::string_view shown, std::string_view posted) {
  const auto [at, unused] = std::mismatch(shown.begin(), shown.end(), posted.begin(), posted.end());
  const std::size_t from = static_cast<std::size_t>(at - shown.begin());
  const std::size_t start = from < 20 ? 0 : from - 20;
  return "a post would change what the page shows: \"" + std::string(Columns(shown, start, 60)) + "\" would read \"" +
         std::string(Columns(posted, start, 60)) + "\"";
}

// Collects an item's text: its lines, each followed by CR LF. While the page's own line ends are
// CR LF the text is a slice of the page, so a large page is not copied line by line.
class ItemText {
 public:
  ItemText(std::string_view page, const PageLine& first, std::size_t skip)
      : Page_(page), Begin_(first.Begin + skip), End_(Begin_) {
    Add(Columns(first.Text, skip), first.End);
  }

  void Add(std::string_view text, std::string_view lineEnd) {
    if (!Copied_ && lineEnd == kValueLineEnd) {
      End_ = static_cast<std::size_t>(lineEnd.data() - Page_.data()) + lineEnd.size();
      return;
    }
    if (!Copied_) {
      Built_.assign(Page_.substr(Begin_, End_ - Begin_));
      Copied_ = true;
    }
    Built_ += text;
    Built_ += kValueLineEnd;
  }

  std::string_view View() const { return Copied_ ? std::string_view(Built_) : Page_.substr(Begin_, End_ - Begin_); }
  // Whether the text is a copy of its own rather than a slice of the page, and that copy.
  bool Copied() const { return Copied_; }
  std::string Take() { return std::move(Built_); }

 private:
  std::string_view Page_;
  std::size_t Begin_;
  std::size_t End_;
  bool Copied_ = false;
  std::string Built_;
};

// The news fields in the order of a record batch's columns.
enum NewsField : std::size_t { kDate, kTime, kTitle, kName, kText, kSubline, kNewsFields };

// The news records as the page gives them, top item first, collected in a batch: the bottom item
// is its first record.
class NewsRecords {
 public:
  explicit NewsRecords(TlxRecordBatch& batch) : Batch_(batch) { Batch_.SetLastFirst(true); }

  int Count() const { return Batch_.Count(); }
  void Add() { Batch_.Add(); }
  void Set(NewsField field, std::string_view text) { Batch_.Set(field, text); }
  std::string_view Keep(std::string text) { return Batch_.Keep(std::move(text)); }
  // Room for about as many records as the block holds, judged by the items at its start, so that
  // a large page's batch does not grow by copies of itself.
  void Reserve(std::string_view block) {
    constexpr std::size_t kSample = std::size_t{256} << 10;
    if (block.size() <= kSample) return;
    std::size_t items = 0;
    const std::string_view sample = block.substr(0, kSample);
    for (std::size_t at = sample.find(kSublineMarker); at != std::string_view::npos;
         at = sample.find(kSublineMarker, at + kSublineMarker.size()))
      ++items;
    const double estimate = static_cast<double>(items) * static_cast<double>(block.size()) / kSample * 1.05 + 16;
    Batch_.Reserve(static_cast<int>(std::min(estimate, static_cast<double>(block.size() / kSublineMarker.size()))));
  }

 private:
  TlxRecordBatch& Batch_;
};

// The batch column of each news field in the source's table.
std::vector<int> NewsBatchColumns(const TlxDBSource& news) {
  const TlxCustomDBData* data = news.DBData();
  std::vector<int> columns;
  for (const std::string_view name : NewsPageItems::kFields) columns.push_back(data ? TlxColumnOf(*data, name) : -1);
  return columns;
}

// Reads an item from its text line through its subline line into the current record; false when
// the page ends before the subline line.
bool ReadItem(std::string_view page, PageLines& lines, PageLine& line, NewsRecords& news) {
  ItemText text(page, line, kTextMarker.size());
  bool closed = false;
  while (lines.Next(line)) {
    if (line.Text.starts_with(kSublineMarker)) {
      closed = true;
      break;
    }
    text.Add(line.Text, line.End);
  }
  std::string_view body = text.Copied() ? news.Keep(text.Take()) : text.View();
  if (body.starts_with(kAnchorStart)) {
    // An anchor without its end is no anchor: the text stays whole.
    const std::size_t end = body.find(kAnchorEnd, kAnchorStart.size());
    if (end != std::string_view::npos) {
      news.Set(kName, body.substr(kAnchorStart.size(), end - kAnchorStart.size()));
      body.remove_prefix(end + kAnchorEnd.size());
    }
  }
  news.Set(kText, body);
  if (closed) news.Set(kSubline, Columns(line.Text, kSublineMarker.size()));
  return closed;
}

// The date, time and title of the date line above: a text line that does not follow its date
// line belongs to that group, whose items all carry them.
struct GroupHead {
  std::string_view Date, Time, Title;
};

// A date line of the usual layout is cut at its fixed columns, one of the form "date(time) -->"
// with a date or time of another length (a date format of the user's own) at its first "(" and
// the ") -->" after it: both are written back byte for byte. Any other date line is rewritten,
// so its title is what a browser shows of it, all after the first "-->" that ends its comment;
// the hidden text before that gives the date and, after its last blank, the time.
GroupHead ReadDateLine(std::string_view text) {
  constexpr std::string_view kTimeEnd = ") -->";
  if (text.size() >= 31 && text[20] == '(' && text.substr(26, kTimeEnd.size()) == kTimeEnd)
    return {text.substr(10, 10), text.substr(21, 5), text.substr(31)};
  const std::string_view rest = text.substr(kDateMarker.size());
  const std::size_t open = rest.find('(');
  const std::size_t close = open == std::string_view::npos ? open : rest.find(kTimeEnd, open + 1);
  if (close != std::string_view::npos)
    return {rest.substr(0, open), rest.substr(open + 1, close - open - 1), rest.substr(close + kTimeEnd.size())};
  const std::size_t commentEnd = std::min(rest.find("-->"), rest.size());
  std::string_view hidden = rest.substr(0, commentEnd);
  const std::string_view title = Columns(rest, commentEnd + 3);
  while (!hidden.empty() && (hidden.back() == ' ' || hidden.back() == '\t')) hidden.remove_suffix(1);
  const std::size_t blank = hidden.find_last_of(" \t");
  if (blank == std::string_view::npos) return {hidden, {}, title};
  std::string_view date = hidden.substr(0, blank);
  while (!date.empty() && (date.back() == ' ' || date.back() == '\t')) date.remove_suffix(1);
  return {date, hidden.substr(blank + 1), title};
}

// Whether the writer gives the date line back as it stands.
bool WrittenAsRead(std::string_view text, const GroupHead& group) {
  for (const std::string_view part :
       {kDateMarker, group.Date, std::string_view("("), group.Time, std::string_view(") -->"), group.Title}) {
    if (!text.starts_with(part)) return false;
    text.remove_prefix(part.size());
  }
  return text.empty();
}

// The encoding check reads all of a large page once more, so it runs in a thread of its own while
// the records are read; the news source has the result before its held refresh shows any text.
class PageCodecCheck {
 public:
  PageCodecCheck(std::string_view page, TlxDBSource& news) : News_(news) {
    if (page.size() >= kPieceSize && Crew_.Start([this, page] { Codec_ = &PageCodec(page); })) return;
    News_.SetTextCodec(&PageCodec(page));  // a small page, or no thread to be had
  }
  ~PageCodecCheck() {
    Crew_.Join();
    if (Codec_) News_.SetTextCodec(Codec_);
  }
  PageCodecCheck(const PageCodecCheck&) = delete;
  PageCodecCheck& operator=(const PageCodecCheck&) = delete;

 private:
  TlxDBSource& News_;
  const TlxTextCodec* Codec_ = nullptr;
  WorkCrew Crew_;
};

void StartGroupItem(NewsRecords& news, const GroupHead& group) {
  news.Add();
  news.Set(kTitle, group.Title);
  news.Set(kDate, group.Date);
  news.Set(kTime, group.Time);
}

struct NewsColumns {
  explicit NewsColumns(const TlxCustomDBData& data)
      : Date(TlxColumnOf(data, "Date")),
        Time(TlxColumnOf(data, "Time")),
        Title(TlxColumnOf(data, "Title")),
        Name(TlxColumnOf(data, "Name")),
        Text(TlxColumnOf(data, "Text")),
        Subline(TlxColumnOf(data, "Subline")) {}
  int Date, Time, Title, Name, Text, Subline;
};

struct Item {
  TlxValueText Date, Time, Title, Name, Text, Subline;

  Item(const TlxCustomDBData& data, const NewsColumns& columns, int row)
      : Date(data, columns.Date, row),
        Time(data, columns.Time, row),
        Title(data, columns.Title, row),
        Name(data, columns.Name, row),
        Text(data, columns.Text, row),
        Subline(data, columns.Subline, row) {}
};

// The items of a news source, the bottom item of the page first.
class SourceItems {
 public:
  using Item = ::Item;
  explicit SourceItems(const TlxCustomDBData& data) : Data_(data), Columns_(data) {}
  int Count() const { return Data_.RecordCount(); }
  Item At(int row) const { return Item(Data_, Columns_, row); }

 private:
  const TlxCustomDBData& Data_;
  NewsColumns Columns_;
};

// The items as the reader collected them, in the same order.
class BatchItems {
 public:
  struct Item {
    std::string_view Date, Time, Title, Name, Text, Subline;
  };
  explicit BatchItems(const NewsPageItems& items) : Items_(items) {}
  int Count() const { return Items_.Count(); }
  Item At(int row) const {
    return {Items_.Text(row, kDate), Items_.Text(row, kTime), Items_.Text(row, kTitle),
            Items_.Text(row, kName), Items_.Text(row, kText), Items_.Text(row, kSubline)};
  }

 private:
  const NewsPageItems& Items_;
};

// Collects a page whole, or, given a writer, hands it on in pieces so that a large page never
// sits whole in memory on its way to a file.
class PageOutput {
 public:
  explicit PageOutput(std::size_t size) { Text.reserve(size); }
  explicit PageOutput(const PageWriter& write) : Write_(&write) { Text.reserve(2 * kPieceSize); }

  void Pass() {
    if (Write_ && Text.size() >= kPieceSize) Finish();
  }
  void Finish() {
    if (!Write_) return;
    (*Write_)(Text);
    Text.clear();
  }

  const PageWriter* Writer() const { return Write_; }

  std::string Text;

 private:
  const PageWriter* Write_ = nullptr;
};

// Returns whether the item went without a date line as an undated top item.
template <class Item>
bool AppendItem(std::string& out, const Item& item, const Item* previous, bool previousUndated,
                std::string_view lineEnd) {
  const std::string_view date = item.Date, time = item.Time, title = item.Title;
  const std::string_view name = item.Name, text = item.Text, subline = item.Subline;
  // The item below an undated top item starts a group of its own, or it would lose its date line.
  const bool newGroup = !previous || previousUndated || title != std::string_view(previous->Title);
  if (previous && newGroup) out += lineEnd;
  // A top item without date, time and title is written as it was read: a text line before any
  // date line.
  const bool undated = !previous && date.empty() && time.empty() && title.empty();
  if (newGroup && !undated) {
    out += kDateMarker;
    out += date;
    out += '(';
    out += time;
    out += ") -->";
    out += title;
    out += lineEnd;
  }
  out += kTextMarker;
  if (!name.empty()) {
    out += kAnchorStart;
    out += name;
    out += kAnchorEnd;
  }
  AppendLines(out, text, lineEnd);
  if (!EndsWithLineEnd(text)) out += lineEnd;
  out += kSublineMarker;
  out += subline;
  out += lineEnd;
  return undated;
}

// Appends the items at output positions [from, to), the top item being at 0: what an item writes
// depends only on itself and the item above it.
template <class Items>
void AppendItems(std::string& out, const Items& source, int from, int to, std::string_view lineEnd,
                 PageOutput* pass = nullptr) {
  using Item = typename Items::Item;
  const int rows = source.Count();
  std::optional<Item> items[2];
  const Item* previous = nullptr;
  bool previousUndated = false;
  if (from > 0) {
    previous = &items[(rows - from) % 2].emplace(source.At(rows - from));
    if (from == 1) {
      const std::string_view date = previous->Date, time = previous->Time, title = previous->Title;
      previousUndated = date.empty() && time.empty() && title.empty();
    }
  }
  for (int row = rows - 1 - from; row >= rows - to; --row) {
    const Item& item = items[row % 2].emplace(source.At(row));
    previousUndated = AppendItem(out, item, previous, previousUndated, lineEnd);
    if (pass) pass->Pass();
    previous = &item;
  }
}

// How many items make about a piece, by the size of the texts of a few of them; 0 when the page
// is too small to be made in pieces side by side.
template <class Items>
int ItemsPerPiece(const Items& source) {
  constexpr int kSampled = 64;
  constexpr std::size_t kMarkup = 80;  // the markers and line ends of an item
  constexpr int kFewestPieces = 4;
  const int rows = source.Count();
  const int step = std::max(1, rows / kSampled);
  std::size_t bytes = 0;
  int sampled = 0;
  for (int row = 0; row < rows; row += step, ++sampled) {
    const auto item = source.At(row);
    for (const std::string_view text :
         {std::string_view(item.Date), std::string_view(item.Time), std::string_view(item.Title),
          std::string_view(item.Name), std::string_view(item.Text), std::string_view(item.Subline)})
      bytes += text.size();
    bytes += kMarkup;
  }
  if (sampled == 0 ||
      bytes / static_cast<std::size_t>(sampled) * static_cast<std::size_t>(rows) < kFewestPieces * kPieceSize)
    return 0;
  return static_cast<int>(std::clamp<std::size_t>(kPieceSize * static_cast<std::size_t>(sampled) / bytes, 1,
                                                  static_cast<std::size_t>(rows)));
}

template <class Items>
void EmitNewsPage(std::string_view before, std::string_view after, const Items& items, PageOutput& out) {
  const std::string_view lineEnd = PageLineEnd(before);
  const int rows = items.Count();
  // A large page going to a file is made in pieces side by side.
  if (out.Writer() && rows > 0) {
    if (const int perPiece = ItemsPerPiece(items)) {
      // The first piece is a small one, so that the file is being written while the rest are made.
      const int first = std::max(1, perPiece / 8);
      const int pieces = 1 + (rows - first + perPiece - 1) / perPiece;
      const auto start = [&](int index) { return index == 0 ? 0 : std::min(rows, first + (index - 1) * perPiece); };
      MakePieces(
          static_cast<std::size_t>(pieces),
          [&](std::size_t index, std::string& piece) {
            const int at = static_cast<int>(index);
            piece.reserve(2 * kPieceSize);
            if (at == 0) piece += before;
            AppendItems(piece, items, start(at), start(at + 1), lineEnd);
            if (at == pieces - 1) piece += after;
          },
          *out.Writer());
      return;
    }
  }
  out.Text += before;
  // The page shows the last record first.
  AppendItems(out.Text, items, 0, rows, lineEnd, &out);
  out.Text += after;
  out.Finish();
}

void EmitNewsPage(std::string_view before, std::string_view after, const TlxDBSource& news, PageOutput& out) {
  if (const TlxCustomDBData* data = news.DBData()) return EmitNewsPage(before, after, SourceItems(*data), out);
  out.Text += before;
  out.Text += after;
  out.Finish();
}

void EmitNewsPage(std::string_view before, std::string_view after, const NewsPageItems& news, PageOutput& out) {
  EmitNewsPage(before, after, BatchItems(news), out);
}

}  // namespace

void DefineNewsFields(TlxDBSource& indexSource, TlxDBSource& newsSource) {
  DefinePageFields(indexSource, {"BeforeData", "AfterData"});
  DefinePageFields(newsSource, {"Date", "Time", "Title", "Name", "Text", "Subline"});
}

PageResult ReadNewsPageData(std::string_view page, TlxDBSource& indexSource, TlxDBSource& newsSource,
                            const PageLog& log) {
  return ReadNewsPageData(TlxSharedBytes(QByteArray(page.data(), static_cast<qsizetype>(page.size()))), indexSource,
                          newsSource, log);
}

namespace {

// What the news block held beyond its records.
struct NewsBlock {
  bool Ended = false;     // up to the end marker, which is then the line read last
  bool Reshaped = false;  // a post would not give every line of it back as it stands
  bool ItemCut = false;   // an item ran to the end of the text without its subline line
  GroupHead Group;        // that of the date line read last
  std::string Problem;    // why the block was not read to its end, when it was not
};

// Reads the news block after the start marker into records; hasFields: the records have their
// fields, so that two groups of the same title would be written as one.
NewsBlock ReadNewsBlock(std::string_view page, PageLines& lines, PageLine& line, NewsRecords& records, bool hasFields) {
  NewsBlock block;
  records.Reserve(page.substr(line.Next));
  GroupHead group;
  bool waitingForText = false;  // the current record has its date line but no text yet
  bool dated = false;           // a date line was read: the records below it are of a group
  // A post writes the block back with its usual lines as they stand; when it would drop, rewrite
  // or add a line that may show, the page is checked for what a browser shows of it.
  while (!block.Ended && lines.Next(line)) {
    const std::string_view text = line.Text;
    if (text.starts_with(kDateMarker)) {
      const GroupHead next = ReadDateLine(text);
      const bool sameTitle = records.Count() > 0 && hasFields && next.Title == group.Title;
      group = next;
      block.Reshaped = block.Reshaped || waitingForText || sameTitle || !WrittenAsRead(text, group);
      StartGroupItem(records, group);
      waitingForText = true;
      dated = true;
    } else if (text.starts_with(kTextMarker)) {
      // Below an undated top item, an item without a date line is written with one.
      if (!waitingForText && !dated && records.Count() > 0) block.Reshaped = true;
      if (!waitingForText) StartGroupItem(records, group);
      waitingForText = false;
      const int first = line.Number;
      if (!ReadItem(page, lines, line, records)) {
        block.Problem = SublineMissing(first);
        block.ItemCut = true;
        block.Group = group;
        return block;
      }
    } else {
      block.Ended = text == kEndMarker;
      block.Reshaped = block.Reshaped || (!block.Ended && text.find_first_not_of(" \t") != std::string_view::npos);
    }
  }
  block.Reshaped = block.Reshaped || waitingForText;
  block.Group = group;
  if (!block.Ended) block.Problem = MissingEndMarker();
  return block;
}

// The next place at or after from where a piece of the block can be read on its own: a date line
// that follows a subline line with no text line between. After any subline line the reader is
// outside an item, and the date line starts a group. npos when there is none before the end marker.
std::size_t NextPieceStart(std::string_view block, std::size_t from) {
  for (std::size_t at = block.find(kSublineMarker, from); at != std::string_view::npos;
       at = block.find(kSublineMarker, at + 1)) {
    if (at > 0 && block[at - 1] != '\n' && block[at - 1] != '\r') continue;
    PageLines lines(block.substr(at));
    PageLine line;
    lines.Next(line);
    bool text = false;
    while (!text && lines.Next(line)) {
      if (line.Text.starts_with(kDateMarker)) return at + line.Begin;
      if (line.Text == kEndMarker) return std::string_view::npos;
      text = line.Text.starts_with(kTextMarker);
    }
    if (!text) return std::string_view::npos;
    at += line.Begin;
  }
  return std::string_view::npos;
}

// Reads the block after the start marker as ReadNewsBlock does; a large one in pieces side by side,
// each into a batch of its own, joined in order. What a piece took for granted of the text above
// it is checked at the join, and a block that could not be read to its end marker is read again
// whole, so that records, problems and their lines are always those of reading it whole. The
// lines are left where they were when the block was read in pieces.
NewsBlock ReadNewsBlock(std::string_view page, PageLines& lines, PageLine& line, TlxRecordBatch& batch, bool hasFields,
                        const NewsReadPieces& split) {
  const std::size_t begin = line.Next;
  const std::string_view block = page.substr(begin);
  const PageLines blockLines = lines;
  const PageLine startLine = line;
  const auto whole = [&] {
    lines = blockLines;
    line = startLine;
    batch = TlxRecordBatch(batch.Columns(), batch.Owner());
    NewsRecords records(batch);
    return ReadNewsBlock(page, lines, line, records, hasFields);
  };
  const std::size_t wanted = split.Pieces > 0 ? static_cast<std::size_t>(split.Pieces)
                                              : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::size_t> starts{0};
  if (block.size() >= split.SplitFrom)
    for (std::size_t piece = 1; piece < wanted; ++piece) {
      const std::size_t at = NextPieceStart(block, std::max(starts.back() + 1, block.size() / wanted * piece));
      if (at == std::string_view::npos) break;
      starts.push_back(at);
    }
  if (starts.size() < 2) return whole();
  const std::size_t count = starts.size();
  starts.push_back(block.size());
  std::deque<TlxRecordBatch> batches;
  for (std::size_t piece = 0; piece < count; ++piece) batches.emplace_back(batch.Columns(), batch.Owner());
  std::vector<NewsBlock> blocks(count);
  std::vector<PageLine> ends(count);
  const auto read = [&](std::size_t piece) {
    const std::string_view text = block.substr(starts[piece], starts[piece + 1] - starts[piece]);
    PageLines pieceLines(text);
    NewsRecords records(piece == 0 ? batch : batches[piece]);
    blocks[piece] = ReadNewsBlock(text, pieceLines, ends[piece], records, hasFields);
  };
  {
    WorkCrew crew;
    for (std::size_t piece = 1; piece < count; ++piece)
      if (!crew.Start([&read, piece] { read(piece); })) read(piece);  // no thread to be had: read here
    read(0);
    crew.Join();
  }
  // The pieces up to the one with the end marker make the block.
  std::size_t last = 0;
  while (last < count && !blocks[last].Ended && !blocks[last].ItemCut) ++last;
  if (last == count || !blocks[last].Ended) return whole();
  NewsBlock joined = blocks[0];
  int rows = batch.Count();
  for (std::size_t piece = 1; piece <= last; ++piece) {
    // The piece read its first date line as if no group were above it.
    PageLines firstLines(block.substr(starts[piece]));
    PageLine first;
    firstLines.Next(first);
    const bool sameTitle = hasFields && rows > 0 && ReadDateLine(first.Text).Title == blocks[piece - 1].Group.Title;
    joined.Reshaped = joined.Reshaped || blocks[piece].Reshaped || sameTitle;
    rows += batches[piece].Count();
  }
  for (std::size_t piece = 1; piece <= last; ++piece) batch.Join(std::move(batches[piece]));
  joined.Ended = true;
  joined.Problem.clear();
  joined.Group = blocks[last].Group;
  line = ends[last];
  line.Begin += begin + starts[last];
  line.Next += begin + starts[last];
  return joined;
}

// The head of the page into the index record; false when the page has no start marker, which is
// then the result's problem.
bool ReadNewsHead(std::string_view page, PageLines& lines, PageLine& line, TlxDBSource& indexSource, PageResult& result,
                  const PageLog& log) {
  Log(log, "- parsing data-header...");
  indexSource.Clear();
  indexSource.Append();
  const bool started = FindStartMarker(lines, line);
  // Without a start marker the whole page is head, so writing it back changes nothing.
  indexSource.SetValue("BeforeData", page.substr(0, started ? line.Next : page.size()));
  if (started)
    Log(log, "- parsing data...");
  else
    result.Problems.push_back(MissingStartMarker(page));
  return started;
}

// The foot of the page after a block read to its end, and whether a post would show the same.
template <class Build>
void ReadNewsFoot(std::string_view page, const PageLine& line, const NewsBlock& block, TlxDBSource& indexSource,
                  PageResult& result, const PageLog& log, const Build& build) {
  if (!block.Problem.empty()) {
    result.Problems.push_back(block.Problem);
    return;
  }
  Log(log, "- parsing footer...");
  indexSource.SetValue("AfterData", page.substr(line.Begin));
  if (block.Reshaped) {
    const std::string shown = ShownText(page), posted = ShownText(build());
    if (shown != posted) result.Problems.push_back(ShowsOtherText(shown, posted));
  }
}

}  // namespace

PageResult ReadNewsPageData(const TlxSharedBytes& shared, TlxDBSource& indexSource, TlxDBSource& newsSource,
                            const PageLog& log, const NewsReadPieces& pieces) {
  const std::string_view page = shared.View();
  TlxControlsDisabled holdIndex(indexSource);
  TlxControlsDisabled holdNews(newsSource);
  const PageCodecCheck codec(page, newsSource);
  PageResult result;
  PageLines lines(page);
  PageLine line;
  const bool started = ReadNewsHead(page, lines, line, indexSource, result, log);
  newsSource.Clear();
  if (!started) return result;
  NewsBlock block;
  {
    TlxRecordBatch batch(NewsBatchColumns(newsSource), shared);
    block = ReadNewsBlock(page, lines, line, batch, newsSource.FieldCount() > 0, pieces);
    newsSource.AppendRecords(batch);
  }
  ReadNewsFoot(page, line, block, indexSource, result, log, [&] { return BuildNewsPage(indexSource, newsSource); });
  return result;
}

PageResult ReadNewsItems(const TlxSharedBytes& shared, TlxDBSource& indexSource, NewsPageItems& items,
                         const NewsReadPieces& pieces) {
  const std::string_view page = shared.View();
  TlxControlsDisabled holdIndex(indexSource);
  PageResult result;
  PageLines lines(page);
  PageLine line;
  items.Batch_ = TlxRecordBatch({kDate, kTime, kTitle, kName, kText, kSubline}, shared);
  if (!ReadNewsHead(page, lines, line, indexSource, result, {})) return result;
  const NewsBlock block = ReadNewsBlock(page, lines, line, items.Batch_, true, pieces);
  ReadNewsFoot(page, line, block, indexSource, result, {}, [&] { return BuildNewsPage(indexSource, items); });
  return result;
}

PageResult ReadNewsPage(const QString& path, TlxDBSource& indexSource, TlxDBSource& newsSource, const PageLog& log,
                        qint64 limit) {
  QByteArray page;
  PageResult read = ReadPageBytes(path, page, limit);
  if (!read.FileOk()) return read;
  return ReadNewsPageData(TlxSharedBytes(std::move(page)), indexSource, newsSource, log);
}

namespace {

template <class News>
std::string BuildPage(const TlxDBSource& indexSource, const News& news) {
  const std::string before = indexSource.GetValue("BeforeData");
  const std::string after = indexSource.GetValue("AfterData");
  PageOutput out(before.size() + after.size());
  EmitNewsPage(before, after, news, out);
  return std::move(out.Text);
}

template <class News>
PageResult WritePage(const QString& path, const TlxDBSource& indexSource, const News& news, PageFileKind kind,
                     std::string_view likely = {}) {
  return WritePageFile(
      path,
      [&](const PageWriter& write) {
        PageOutput out(write);
        EmitNewsPage(indexSource.GetValue("BeforeData"), indexSource.GetValue("AfterData"), news, out);
      },
      kind, likely);
}

}  // namespace

std::string BuildNewsPage(const TlxDBSource& indexSource, const TlxDBSource& newsSource) {
  return BuildPage(indexSource, newsSource);
}

PageResult WriteNewsPage(const QString& path, const TlxDBSource& indexSource, const TlxDBSource& newsSource,
                         PageFileKind kind) {
  return WritePage(path, indexSource, newsSource, kind);
}

std::string BuildNewsPage(const TlxDBSource& indexSource, const NewsPageItems& items) {
  return BuildPage(indexSource, items);
}

PageResult RewriteNewsPage(const TlxSharedBytes& page, TlxDBSource& indexSource, NewsPageItems& items,
                           const QString& path) {
  struct NotEditable {};
  PageResult read;
  bool readFirst = false;
  try {
    // The bytes read go to the file at once, on their way to the disk while the page is read.
    const PageResult written = WritePageFile(
        path,
        [&](const PageWriter& write) {
          read = ReadNewsItems(page, indexSource, items);
          readFirst = true;
          if (!read.Editable()) throw NotEditable{};  // the file is dropped unwritten
          PageOutput out(write);
          EmitNewsPage(indexSource.GetValue("BeforeData"), indexSource.GetValue("AfterData"), items, out);
        },
        PageFileKind::Saved, page.View());
    // A file that could not even be made does not hide the problems of a page that is not editable.
    if (!readFirst) {
      read = ReadNewsItems(page, indexSource, items);
      if (!read.Editable()) return read;
    }
    return written;
  } catch (const NotEditable&) {
    return read;
  }
}

PageResult WriteNewsPage(const QString& path, const TlxDBSource& indexSource, const NewsPageItems& items,
                         PageFileKind kind) {
  // Items written back unedited most likely make the page they were read from.
  return WritePage(path, indexSource, items, kind, items.Page());
}
