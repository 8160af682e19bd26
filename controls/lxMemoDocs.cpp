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

namespace {

constexpr char16_t kLoneCR = u'\u240D';  // ␍
constexpr char16_t kLoneLF = u'\u240A';  // ␊

// Texts shorter than this are laid out at once when shown; only longer ones are kept and built ahead.
constexpr qsizetype kWorthKeeping = 64 * 1024;
// The records on either side, the next but one in the direction of browsing and the one just left;
// the documents filled side by side.
constexpr std::size_t kKeptMost = 4;
constexpr std::size_t kBuildingMost = 2;
// How long the memo waits after a switch before it goes on with the documents it keeps, so that the
// switch is painted first.
constexpr int kSettleMs = 10;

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

// A document being filled in a thread of its own, without undo; the thread hands it over to this
// one's when it is done.
struct TlxMemoDocuments::Building {
  QString Loaded;
  std::future<std::unique_ptr<QTextDocument>> Document;

  Building(QString loaded, Look look) : Loaded(std::move(loaded)) {
    QThread* const home = QThread::currentThread();
    Document = std::async(std::launch::async, [text = Loaded, look = std::move(look), home] {
      auto document = std::make_unique<QTextDocument>();
      look.Give(*document);
      document->setUndoRedoEnabled(false);
      document->setPlainText(TlxMemoDisplayed(text));
      document->moveToThread(home);
      return document;
    });
  }
  bool Done() const { return Document.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  TlxMemoPage Page() {
    TlxMemoPage page;
    page.Document = Document.get();
    page.Loaded = std::move(Loaded);
    return page;
  }
};

TlxMemoDocuments::TlxMemoDocuments(std::function<const QTextDocument&()> model, std::function<QFont()> font)
    : Model_(std::move(model)), Font_(std::move(font)) {
  Idle_.setSingleShot(true);
  Idle_.callOnTimeout([this] { Step(); });
}

TlxMemoDocuments::~TlxMemoDocuments() = default;

TlxMemoPage TlxMemoDocuments::Start(const QString& loaded) const {
  TlxMemoPage page;
  page.Document = std::make_unique<QTextDocument>();
  page.Loaded = loaded;
  Look(Model_(), Font_()).Give(*page.Document);
  return page;
}

// The whole text is in: the document gets its layout.
void TlxMemoDocuments::Finish(TlxMemoPage& page) const {
  page.Shown = page.Document->toRawText();
  page.Document->setDocumentLayout(new QPlainTextDocumentLayout(page.Document.get()));
}

TlxMemoPage TlxMemoDocuments::Take(const QString& loaded) {
  const auto ready = [&](TlxMemoPage page) {
    Look(Model_(), Font_()).Give(*page.Document);
    page.Document->setUndoRedoEnabled(Model_().isUndoRedoEnabled());
    page.Document->clearUndoRedoStacks();
    page.Document->setModified(false);
    return page;
  };
  const auto kept = std::find_if(Kept_.begin(), Kept_.end(), [&](const TlxMemoPage& page) { return page.Loaded == loaded; });
  Behind_ = loaded.size() >= kWorthKeeping;  // unless the document was ready
  if (kept != Kept_.end()) {
    Behind_ = false;
    TlxMemoPage page = std::move(*kept);
    Kept_.erase(kept);
    return ready(std::move(page));
  }
  const auto building = std::find_if(Builds_.begin(), Builds_.end(), [&](const auto& build) { return build->Loaded == loaded; });
  if (building != Builds_.end()) {
    TlxMemoPage page = (*building)->Page();
    Builds_.erase(building);
    Finish(page);
    return ready(std::move(page));
  }
  TlxMemoPage page = Start(loaded);
  page.Document->setPlainText(TlxMemoDisplayed(loaded));  // leaves nothing to undo
  Finish(page);
  return ready(std::move(page));
}

void TlxMemoDocuments::Keep(TlxMemoPage page) {
  if (!page.Document) return;
  if (page.Loaded.size() >= kWorthKeeping) Kept_.push_back(std::move(page));
  else Dropping_.push_back(std::move(page.Document));
  // Without idle time in between, switches must not pile up documents: the oldest go.
  for (; Kept_.size() > kKeptMost; Kept_.erase(Kept_.begin())) Dropping_.push_back(std::move(Kept_.front().Document));
  if (!Dropping_.empty() && !Idle_.isActive()) Idle_.start(kSettleMs);
}

void TlxMemoDocuments::Prepare(std::function<std::vector<QString>()> wanted) {
  Wanted_ = std::move(wanted);
  // Browsing that has outrun the documents made ahead gets the next ones started at once, so that
  // they are being filled while this switch is painted.
  Idle_.start(std::exchange(Behind_, false) ? 0 : kSettleMs);
}

void TlxMemoDocuments::Clear() {
  Idle_.stop();
  Kept_.clear();
  Builds_.clear();  // waits for their threads
  Abandoned_.clear();
  Dropping_.clear();
  Queue_.clear();
  Wanted_ = nullptr;
}

// One slice of idle work: what is wanted and what goes, then freeing one document, or building.
void TlxMemoDocuments::Step() {
  if (Wanted_) {
    std::vector<QString> wanted = std::exchange(Wanted_, nullptr)();
    std::erase_if(wanted, [](const QString& text) { return text.size() < kWorthKeeping; });
    const auto isWanted = [&](const QString& text) { return std::find(wanted.begin(), wanted.end(), text) != wanted.end(); };
    for (auto page = Kept_.begin(); page != Kept_.end();) {
      if (isWanted(page->Loaded)) {
        ++page;
        continue;
      }
      Dropping_.push_back(std::move(page->Document));
      page = Kept_.erase(page);
    }
    for (auto build = Builds_.begin(); build != Builds_.end();) {
      if (isWanted((*build)->Loaded)) {
        ++build;
        continue;
      }
      Abandoned_.push_back(std::move(*build));
      build = Builds_.erase(build);
    }
    std::erase_if(wanted, [&](const QString& text) {
      return std::any_of(Builds_.begin(), Builds_.end(), [&](const auto& build) { return build->Loaded == text; }) ||
             std::any_of(Kept_.begin(), Kept_.end(), [&](const TlxMemoPage& page) { return page.Loaded == text; });
    });
    Queue_ = std::move(wanted);
  }
  const auto done = std::find_if(Builds_.begin(), Builds_.end(), [](const auto& build) { return build->Done(); });
  if (Builds_.size() < kBuildingMost && !Queue_.empty()) {
    // Started at once: the documents are being filled while this switch is painted.
    while (Builds_.size() < kBuildingMost && !Queue_.empty()) {
      Builds_.push_back(std::make_unique<Building>(Queue_.front(), Look(Model_(), Font_())));
      Queue_.erase(Queue_.begin());
    }
  } else if (!Abandoned_.empty() && Abandoned_.front()->Done()) {
    Dropping_.push_back(Abandoned_.front()->Page().Document);
    Abandoned_.erase(Abandoned_.begin());
  } else if (!Dropping_.empty()) {
    Dropping_.pop_back();
  } else if (done != Builds_.end()) {
    TlxMemoPage page = (*done)->Page();
    Builds_.erase(done);
    Finish(page);
    // The memo's own layout would give every line a layout object when shown: that is done here.
    for (QTextBlock block = page.Document->begin(); block.isValid(); block = block.next()) block.layout();
    Kept_.push_back(std::move(page));
  } else if (!Builds_.empty() || !Abandoned_.empty()) {
    Idle_.start(1);  // threads are still filling documents
    return;
  }
  if (Wanted_ || !Dropping_.empty() || !Builds_.empty() || !Abandoned_.empty() || !Queue_.empty()) Idle_.start(0);
}
