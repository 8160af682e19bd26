#include "lxMemoDocs.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFont>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr char16_t kLoneCR = u'\u240D';  // ␍
constexpr char16_t kLoneLF = u'\u240A';  // ␊

// Texts shorter than this are laid out at once when shown; only longer ones are kept and built ahead.
constexpr qsizetype kWorthKeeping = 64 * 1024;
// The records on either side and the one just left.
constexpr std::size_t kKeptMost = 3;
// How long the memo waits after a switch before it works on in idle slices (the switch is painted
// first), one such slice, and the piece of text inserted at a time within it.
constexpr int kSettleMs = 10;
constexpr qint64 kSliceNs = 2'000'000;
constexpr qsizetype kPiece = 16 * 1024;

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

namespace {

// The document shows text the way the memo's own document does. Each setting is made only when it
// differs: with a layout, each lays the whole document out again.
void ConfigureLike(QTextDocument& document, const QTextDocument& model, const QFont& font) {
  if (document.defaultFont() != font) document.setDefaultFont(font);
  const QTextOption option = document.defaultTextOption(), wanted = model.defaultTextOption();
  if (option.wrapMode() != wanted.wrapMode() || option.tabStopDistance() != wanted.tabStopDistance() ||
      option.flags() != wanted.flags() || option.alignment() != wanted.alignment() ||
      option.textDirection() != wanted.textDirection() || option.useDesignMetrics() != wanted.useDesignMetrics())
    document.setDefaultTextOption(wanted);
  if (document.documentMargin() != model.documentMargin()) document.setDocumentMargin(model.documentMargin());
  if (document.indentWidth() != model.indentWidth()) document.setIndentWidth(model.indentWidth());
  // Setting the most blocks turns undo off, even to the same value.
  if (document.maximumBlockCount() != model.maximumBlockCount()) document.setMaximumBlockCount(model.maximumBlockCount());
  if (document.defaultCursorMoveStyle() != model.defaultCursorMoveStyle())
    document.setDefaultCursorMoveStyle(model.defaultCursorMoveStyle());
}

}  // namespace

// A document being filled with its displayed text, piece by piece at its end.
struct TlxMemoDocuments::Building {
  TlxMemoPage Page;
  QString Displayed;
  qsizetype Done = 0;

  // Inserts the next piece; false when the whole text is in.
  bool Insert(qsizetype piece) {
    if (Done >= Displayed.size()) return false;
    qsizetype size = std::min(piece, Displayed.size() - Done);
    if (Done + size < Displayed.size() && Displayed[Done + size - 1].isHighSurrogate()) ++size;
    QTextCursor end(Page.Document.get());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringView(Displayed).mid(Done, size).toString());
    Done += size;
    return Done < Displayed.size();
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
  ConfigureLike(*page.Document, Model_(), Font_());
  return page;
}

// The whole text is in: the document gets its layout.
void TlxMemoDocuments::Finish(TlxMemoPage& page) const {
  page.Shown = page.Document->toRawText();
  page.Document->setDocumentLayout(new QPlainTextDocumentLayout(page.Document.get()));
}

TlxMemoPage TlxMemoDocuments::Take(const QString& loaded) {
  const auto ready = [&](TlxMemoPage page) {
    ConfigureLike(*page.Document, Model_(), Font_());
    page.Document->setUndoRedoEnabled(Model_().isUndoRedoEnabled());
    page.Document->clearUndoRedoStacks();
    page.Document->setModified(false);
    return page;
  };
  const auto kept = std::find_if(Kept_.begin(), Kept_.end(), [&](const TlxMemoPage& page) { return page.Loaded == loaded; });
  if (kept != Kept_.end()) {
    TlxMemoPage page = std::move(*kept);
    Kept_.erase(kept);
    return ready(std::move(page));
  }
  if (Building_ && Building_->Page.Loaded == loaded) {
    const std::unique_ptr<Building> building = std::move(Building_);
    building->Insert(building->Displayed.size());
    Finish(building->Page);
    return ready(std::move(building->Page));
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
  Idle_.start(kSettleMs);
}

void TlxMemoDocuments::Clear() {
  Idle_.stop();
  Kept_.clear();
  Building_.reset();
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
    if (Building_ && !isWanted(Building_->Page.Loaded)) Dropping_.push_back(std::move(std::exchange(Building_, nullptr)->Page.Document));
    std::erase_if(wanted, [&](const QString& text) {
      return (Building_ && Building_->Page.Loaded == text) ||
             std::any_of(Kept_.begin(), Kept_.end(), [&](const TlxMemoPage& page) { return page.Loaded == text; });
    });
    Queue_ = std::move(wanted);
  } else if (!Dropping_.empty()) {
    Dropping_.pop_back();
  } else if (Building_) {
    QElapsedTimer slice;
    slice.start();
    bool more = true;
    while (more && slice.nsecsElapsed() < kSliceNs) more = Building_->Insert(kPiece);
    if (!more) {
      TlxMemoPage& page = Building_->Page;
      Finish(page);
      // The memo's own layout would give every line a layout object when shown: that is done here.
      for (QTextBlock block = page.Document->begin(); block.isValid(); block = block.next()) block.layout();
      Kept_.push_back(std::move(page));
      Building_.reset();
    }
  } else if (!Queue_.empty()) {
    Building_ = std::make_unique<Building>();
    Building_->Page = Start(Queue_.front());
    Building_->Page.Document->setUndoRedoEnabled(false);
    Building_->Displayed = TlxMemoDisplayed(Queue_.front());
    Queue_.erase(Queue_.begin());
  }
  if (Wanted_ || !Dropping_.empty() || Building_ || !Queue_.empty()) Idle_.start(0);
}
