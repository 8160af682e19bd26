#include "lxMemoDocs.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <utility>

#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QThread>

#include "lxText.h"

namespace {

constexpr char16_t kLoneCR = u'\u240D';  // ␍
constexpr char16_t kLoneLF = u'\u240A';  // ␊

// Texts shorter than this are laid out at once when shown; only longer ones are kept and built ahead.
constexpr qsizetype kWorthKeeping = 64 * 1024;
// The records ahead in the direction of browsing and the ones just left (at most seven), and the
// one the memo leaves on a switch; the documents filled side by side.
constexpr std::size_t kKeptMost = 8;
constexpr std::size_t kBuildingMost = 4;
// How long the memo waits after a switch before it frees the documents no longer wanted, so that
// the switch is painted first, and how many it lets wait.
constexpr int kSettleMs = 10;
constexpr std::size_t kDroppingMost = 2;

}  // namespace

QString TlxMemoDisplayed(const QString& text) {
  QString shown(text.size(), Qt::Uninitialized);
  QChar* out = shown.data();
  const QChar* in = text.constData();
  const QChar* const end = in + text.size();
  for (; in < end; ++in) {
    if (*in == u'\r' && in + 1 < end && in[1] == u'\n') {
      *out++ = QChar::ParagraphSeparator;
      ++in;
    } else if (*in == u'\r') {
      *out++ = QChar(kLoneCR);
    } else if (*in == u'\n') {
      *out++ = QChar(kLoneLF);
    } else {
      *out++ = *in;
    }
  }
  shown.truncate(out - shown.constData());
  return shown;
}

// How the memo's own document shows text, taken as values so that a document can be made like it
// in another thread.
struct TlxMemoDocuments::Look {
  QFont Font;
  QTextOption Option;
  qreal Margin = 0;
  qreal Indent = 0;
  int MostBlocks = 0;
  Qt::CursorMoveStyle MoveStyle = Qt::LogicalMoveStyle;

  Look(const QTextDocument& model, const QFont& font)
      : Font(font),
        Option(model.defaultTextOption()),
        Margin(model.documentMargin()),
        Indent(model.indentWidth()),
        MostBlocks(model.maximumBlockCount()),
        MoveStyle(model.defaultCursorMoveStyle()) {}

  // Each setting is made only when it differs: with a layout, each lays the whole document out again.
  void Give(QTextDocument& document) const {
    if (document.defaultFont() != Font) document.setDefaultFont(Font);
    const QTextOption option = document.defaultTextOption();
    if (option.wrapMode() != Option.wrapMode() || option.tabStopDistance() != Option.tabStopDistance() ||
        option.flags() != Option.flags() || option.alignment() != Option.alignment() ||
        option.textDirection() != Option.textDirection() || option.useDesignMetrics() != Option.useDesignMetrics())
      document.setDefaultTextOption(Option);
    if (document.documentMargin() != Margin) document.setDocumentMargin(Margin);
    if (document.indentWidth() != Indent) document.setIndentWidth(Indent);
    // Setting the most blocks turns undo off, even to the same value.
    if (document.maximumBlockCount() != MostBlocks) document.setMaximumBlockCount(MostBlocks);
    if (document.defaultCursorMoveStyle() != MoveStyle) document.setDefaultCursorMoveStyle(MoveStyle);
  }
};

namespace {

// Whether two records' bytes look the same, from their sizes, ends and a sample of the middle:
// enough to choose the documents to keep and to build, as a document is handed out only for the
// exact text it shows.
bool LooksSame(std::string_view a, std::string_view b) {
  constexpr std::size_t kEnd = 1024, kSamples = 256;
  if (a.size() != b.size()) return false;
  if (a.size() <= 2 * kEnd) return a == b;
  if (a.substr(0, kEnd) != b.substr(0, kEnd) || a.substr(a.size() - kEnd) != b.substr(b.size() - kEnd)) return false;
  for (std::size_t i = 1; i < kSamples; ++i)
    if (const std::size_t at = a.size() / kSamples * i; a[at] != b[at]) return false;
  return true;
}

// The whole text is in: the document's raw text is taken and it gets its layout, with a layout
// object for every line, which the memo's view would otherwise make for each line when shown.
// Returns false when the layout is left to the memo's thread: laying out a document of one line
// measures that line with the fonts, which are that thread's.
bool Complete(TlxMemoPage& page, bool inThread) {
  QTextDocument& document = *page.Document;
  page.Shown = document.toRawText();
  if (inThread && document.blockCount() < 2) return false;
  document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) block.layout();
  return true;
}

}  // namespace

// A document being converted from a record's bytes and filled in a thread of its own, without
// undo; the thread hands it over to this one's when it is done.
struct TlxMemoDocuments::Building {
  struct Built {
    TlxMemoPage Page;
    bool Laid = false;
  };
  std::string Bytes;
  std::future<Built> Document;

  Building(std::string bytes, const TlxTextCodec& codec, Look look) : Bytes(std::move(bytes)) {
    QThread* const home = QThread::currentThread();
    Document = std::async(std::launch::async, [bytes = std::string_view(Bytes), &codec, look = std::move(look), home] {
      Built built;
      TlxMemoPage& page = built.Page;
      page.Loaded = codec.ToText(bytes);
      page.Document = std::make_unique<QTextDocument>();
      look.Give(*page.Document);
      page.Document->setUndoRedoEnabled(false);
      page.Document->setPlainText(TlxMemoDisplayed(page.Loaded));
      built.Laid = Complete(page, true);
      page.Document->moveToThread(home);
      return built;
    });
  }
  bool Done() const { return Document.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits for the document; the memo's thread gives it the layout if the thread did not.
  TlxMemoPage Page() {
    Built built = Document.get();
    if (!built.Laid) Complete(built.Page, false);
    built.Page.Bytes = std::move(Bytes);
    return std::move(built.Page);
  }
};

TlxMemoDocuments::TlxMemoDocuments(std::function<const QTextDocument&()> model, std::function<QFont()> font)
    : Model_(std::move(model)), Font_(std::move(font)) {
  Idle_.setSingleShot(true);
  Idle_.callOnTimeout([this] { Step(); });
}

TlxMemoDocuments::~TlxMemoDocuments() = default;

TlxMemoPage TlxMemoDocuments::Take(const QString& loaded, std::string_view bytes) {
  Switched_.start();
  const auto ready = [&](TlxMemoPage page) {
    Look(Model_(), Font_()).Give(*page.Document);
    page.Document->setUndoRedoEnabled(Model_().isUndoRedoEnabled());
    page.Document->clearUndoRedoStacks();
    page.Document->setModified(false);
    return page;
  };
  const auto kept =
      std::find_if(Kept_.begin(), Kept_.end(), [&](const TlxMemoPage& page) { return page.Loaded == loaded; });
  Behind_ = loaded.size() >= kWorthKeeping;  // unless its document is ready
  if (kept != Kept_.end()) {
    Behind_ = false;
    TlxMemoPage page = std::move(*kept);
    Kept_.erase(kept);
    return ready(std::move(page));
  }
  const auto building = bytes.empty() ? Builds_.end()
                                      : std::find_if(Builds_.begin(), Builds_.end(),
                                                     [&](const auto& build) { return build->Bytes == bytes; });
  if (building != Builds_.end()) {
    TlxMemoPage page = (*building)->Page();
    Builds_.erase(building);
    // The text as converted there, checked: only a document of exactly this text is shown.
    if (page.Loaded == loaded) return ready(std::move(page));
    Dropping_.push_back(std::move(page.Document));
    if (!Idle_.isActive()) Idle_.start(kSettleMs);
  }
  TlxMemoPage page;
  page.Document = std::make_unique<QTextDocument>();
  page.Loaded = loaded;
  page.Bytes = bytes;
  Look(Model_(), Font_()).Give(*page.Document);
  page.Document->setPlainText(TlxMemoDisplayed(loaded));  // leaves nothing to undo
  Complete(page, false);
  return ready(std::move(page));
}

void TlxMemoDocuments::Keep(TlxMemoPage page) {
  if (!page.Document) return;
  if (page.Loaded.size() >= kWorthKeeping)
    Kept_.push_back(std::move(page));
  else
    Dropping_.push_back(std::move(page.Document));
  // Without idle time in between, switches must not pile up documents: the oldest go.
  for (; Kept_.size() > kKeptMost; Kept_.erase(Kept_.begin())) Dropping_.push_back(std::move(Kept_.front().Document));
  if (!Dropping_.empty() && !Idle_.isActive()) Idle_.start(kSettleMs);
}

void TlxMemoDocuments::Prepare(std::function<std::vector<std::string_view>()> wanted, const TlxTextCodec& codec) {
  Wanted_ = std::move(wanted);
  Codec_ = &codec;
  // After a switch onto a ready document the next ones are started once it is painted; browsing
  // that outran them gets them started at once, filled while this switch is painted.
  const int delay = Behind_ ? 0 : kSettleMs;
  if (!Idle_.isActive() || Idle_.remainingTime() > delay) Idle_.start(delay);
}

void TlxMemoDocuments::Clear() {
  Idle_.stop();
  Kept_.clear();
  Builds_.clear();  // waits for their threads
  Abandoned_.clear();
  Dropping_.clear();
  Queue_.clear();
  Wanted_ = nullptr;
  Codec_ = nullptr;
}

// One slice of idle work: what is wanted and what goes, then starting builds, freeing one
// document, or keeping one that is done. Documents are matched by their records' bytes.
void TlxMemoDocuments::Step() {
  if (Wanted_) {
    std::vector<std::string_view> wanted = std::exchange(Wanted_, nullptr)();
    std::erase_if(wanted,
                  [](std::string_view bytes) { return bytes.size() < static_cast<std::size_t>(kWorthKeeping); });
    const auto isWanted = [&](std::string_view bytes) {
      return !bytes.empty() &&
             std::any_of(wanted.begin(), wanted.end(), [&](std::string_view want) { return LooksSame(want, bytes); });
    };
    for (auto page = Kept_.begin(); page != Kept_.end();) {
      if (isWanted(page->Bytes)) {
        ++page;
        continue;
      }
      Dropping_.push_back(std::move(page->Document));
      page = Kept_.erase(page);
    }
    for (auto build = Builds_.begin(); build != Builds_.end();) {
      if (isWanted((*build)->Bytes)) {
        ++build;
        continue;
      }
      Abandoned_.push_back(std::move(*build));
      build = Builds_.erase(build);
    }
    std::erase_if(wanted, [&](std::string_view bytes) {
      return std::any_of(Builds_.begin(), Builds_.end(),
                         [&](const auto& build) { return LooksSame(build->Bytes, bytes); }) ||
             std::any_of(Kept_.begin(), Kept_.end(),
                         [&](const TlxMemoPage& page) { return LooksSame(page.Bytes, bytes); });
    });
    Queue_.assign(wanted.begin(), wanted.end());
  }
  const auto done = std::find_if(Builds_.begin(), Builds_.end(), [](const auto& build) { return build->Done(); });
  // Freeing waits until the switch has been painted, unless switches leave documents faster.
  const bool freeing = !Switched_.isValid() || Switched_.hasExpired(kSettleMs) || Dropping_.size() > kDroppingMost;
  if (Builds_.size() < kBuildingMost && !Queue_.empty() && Codec_) {
    while (Builds_.size() < kBuildingMost && !Queue_.empty()) {
      Builds_.push_back(std::make_unique<Building>(std::move(Queue_.front()), *Codec_, Look(Model_(), Font_())));
      Queue_.erase(Queue_.begin());
    }
  } else if (done != Builds_.end()) {
    Kept_.push_back((*done)->Page());
    Builds_.erase(done);
  } else if (freeing && !Abandoned_.empty() && Abandoned_.front()->Done()) {
    Dropping_.push_back(Abandoned_.front()->Page().Document);
    Abandoned_.erase(Abandoned_.begin());
  } else if (freeing && !Dropping_.empty()) {
    Dropping_.pop_back();
  } else if (!Builds_.empty() || !Abandoned_.empty() || !Dropping_.empty()) {
    Idle_.start(1);  // threads are still filling documents, or the switch is not painted yet
    return;
  }
  if (Wanted_ || !Dropping_.empty() || !Builds_.empty() || !Abandoned_.empty() || !Queue_.empty()) Idle_.start(0);
}
