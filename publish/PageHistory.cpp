#include "PageHistory.h"

#include <fcntl.h>
#include <git2.h>
#include <git2/sys/odb_backend.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include "Clock.h"
#include "GitObjects.h"
#include "PageText.h"

namespace {

// Reads back the word that Write puts before the summary by KindName, so the two must be changed
// together. The space belongs to the match, and a message with neither prefix counts as a Post.
PageHistory::Kind KindOf(const QString& message) {
  if (message.startsWith(QLatin1String("Connect "))) return PageHistory::Connect;
  if (message.startsWith(QLatin1String("Revert "))) return PageHistory::Revert;
  return PageHistory::Post;
}

// The id of the page's blob in the tree; none when the tree holds no such page.
std::optional<git_oid> PageId(const git_tree* tree, const std::string& path) {
  // The path may lead through folders, as in "news/index.htm". The entry found belongs to the
  // caller, hence the owner below, and its id is returned as a copy because the entry is freed on
  // return. A folder of that name counts as no page.
  git_tree_entry* found = nullptr;
  if (!tree || git_tree_entry_bypath(&found, tree, path.c_str()) != 0) return std::nullopt;
  const TreeEntry entry(found);
  if (git_tree_entry_type(found) != GIT_OBJECT_BLOB) return std::nullopt;
  return *git_tree_entry_id(found);
}

// Takes a null commit, so that Head().get() can be passed on unchecked when the history has no
// commit yet.
Tree TreeOf(const git_commit* commit) {
  git_tree* tree = nullptr;
  if (!commit || git_commit_tree(&tree, commit) != 0) return nullptr;
  return Tree(tree);
}

struct LooseObject {
  git_oid Id;
  QString File;
};
struct LooseObjects {
  std::vector<LooseObject> Objects;
  qint64 Bytes = 0;
};
LooseObjects ListLoose(const QString& objects) {
  LooseObjects loose;
  for (const QString& fan : QDir(objects).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (fan.size() != 2) continue;
    const QDir folder(objects + QLatin1Char('/') + fan);
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
      LooseObject object;
      if (file.fileName().size() != GIT_OID_HEXSZ - 2 ||
          git_oid_fromstr(&object.Id, (fan + file.fileName()).toLatin1().constData()) != 0)
        continue;
      object.File = file.filePath();
      loose.Bytes += file.size();
      loose.Objects.push_back(std::move(object));
    }
  }
  return loose;
}

using Odb = Owned<git_odb, git_odb_free>;
// The objects of one pack, read through its index alone.
Odb OnePack(const QString& index) {
  git_odb* odb = nullptr;
  git_odb_backend* backend = nullptr;
  if (git_odb_new(&odb) != 0) return nullptr;
  Odb owned(odb);
  if (git_odb_backend_one_pack(&backend, QFile::encodeName(index).constData()) != 0) return nullptr;
  if (git_odb_add_backend(odb, backend, 1) != 0) {
    backend->free(backend);
    return nullptr;
  }
  return owned;
}

// Tightens the history's folder to its owner, whatever the umask made it; the files inside keep
// libgit2's modes, as nobody else can reach them.
void MakePrivate(const QByteArray& folder) {
  struct stat info {};
  if (::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) != 0700)
    ::chmod(folder.constData(), 0700);
}

}  // namespace

struct PageHistory::Repository {
  ~Repository() { git_repository_free(Handle); }
  git_repository* Handle = nullptr;
  // The latest commit; null in a history without one.
  Commit Head() const {
    git_oid id;
    git_commit* commit = nullptr;
    if (git_reference_name_to_id(&id, Handle, "HEAD") != 0 || git_commit_lookup(&commit, Handle, &id) != 0)
      return nullptr;
    return Commit(commit);
  }
  Commit Lookup(const QString& hex) const {
    git_oid id;
    git_commit* commit = nullptr;
    if (git_oid_fromstr(&id, hex.toLatin1().constData()) != 0 || git_commit_lookup(&commit, Handle, &id) != 0)
      return nullptr;
    return Commit(commit);
  }
};

PageHistory::PageHistory(QString folder, const Clock* clock)
    : Folder_(std::move(folder)), Clock_(clock ? clock : &Clock::System()) {
  git_libgit2_init();
  Worker_ = std::thread([this] { Work(); });
}

PageHistory::~PageHistory() {
  {
    // Ending_ is set under the lock so that the worker cannot miss it between testing its
    // condition and going to sleep. The join then lasts until the queue has been written out.
    const std::lock_guard<std::mutex> locked(Lock_);
    Ending_ = true;
  }
  Changed_.notify_all();
  Worker_.join();
  git_libgit2_shutdown();
}

PageHistory::OpenedFile::OpenedFile(const QString& path)
    : Handle_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}

PageHistory::OpenedFile::~OpenedFile() {
  if (Handle_ >= 0) ::close(Handle_);
}

qint64 PageHistory::OpenedFile::Size() const {
  struct stat info {};
  return Handle_ >= 0 && ::fstat(Handle_, &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
}

std::optional<QByteArray> PageHistory::OpenedFile::Read() const {
  struct stat info {};
  if (Handle_ < 0 || ::fstat(Handle_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kPageSizeLimit)
    return std::nullopt;
  QFile file;
  if (!file.open(Handle_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0)) return std::nullopt;
  const qint64 size = info.st_size;
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (file.read(bytes.data(), size) != size) return std::nullopt;
  return bytes;
}

// Returns without touching the repository. The time is taken here, so a version carries the moment
// it was handed over, however long it waits in the queue.
void PageHistory::Add(Kind kind, Pages pages, Summary summary, Failure failed, Files files) {
  {
    const std::lock_guard<std::mutex> locked(Lock_);
    Queue_.push_back({kind, std::move(pages), std::move(summary), std::move(failed), Clock_->Now(), std::move(files)});
  }
  Changed_.notify_all();
}

void PageHistory::Work() {
  std::unique_lock<std::mutex> locked(Lock_);
  for (;;) {
    Changed_.wait(locked, [this] { return Ending_ || !Queue_.empty() || Compacting_; });
    if (Queue_.empty()) {
      // The versions still handed over are written before the history ends; packing waits until
      // none is waiting, and none starts at the end.
      if (Ending_) return;
      locked.unlock();
      QString why;
      const bool packed = Pack(&why);
      locked.lock();
      Compacting_ = false;
      if (packed) PackFailureTold_ = false;
      if (!packed && !std::exchange(PackFailureTold_, true) && PackFailed_) {
        Told_.push_back([failed = PackFailed_, why] { failed(why); });
        Box_.Post([this] { Tell(); });
      }
      Changed_.notify_all();
      continue;
    }
    const Job job = std::move(Queue_.front());
    Queue_.pop_front();
    Writing_ = true;
    locked.unlock();
    QString why;
    QStringList leftOut;
    const bool written = Write(job, &why, &leftOut);
    locked.lock();
    Writing_ = false;
    if (written) {
      WriteFailureTold_ = false;
      PackFailed_ = job.Failed;
      Compacting_ = true;
    }
    // A history that fails on every write says so once, not at every transfer.
    const bool failureTold = !written && job.Failed && !std::exchange(WriteFailureTold_, true);
    if (failureTold)
      Told_.push_back([failed = job.Failed, why] {
        failed(why + QStringLiteral(
                         " (the versions that follow are not kept either until it can be written; this is said once)"));
      });
    if (job.Failed)
      for (const QString& page : leftOut) Told_.push_back([failed = job.Failed, page] { failed(page); });
    // One OnRecorded tells of every commit made until it is told.
    const bool first = written && !std::exchange(Recorded_, true);
    const bool tell = first || failureTold || !leftOut.isEmpty();
    if (tell) Box_.Post([this] { Tell(); });
    Changed_.notify_all();
  }
}

void PageHistory::Tell() const {
  std::vector<std::function<void()>> told;
  bool recorded = false;
  {
    const std::lock_guard<std::mutex> locked(Lock_);
    // Swapped out under the lock and called after it is released, since a callback may itself call
    // Add or Wait, which take the lock. Clearing Recorded_ lets the next write post a new call.
    told.swap(Told_);
    std::swap(recorded, Recorded_);
  }
  for (const auto& tell : told) tell();
  if (recorded && OnRecorded) OnRecorded();
}

void PageHistory::Wait() const { WaitFor(false); }

void PageHistory::WaitPacked() const { WaitFor(true); }

void PageHistory::WaitFor(bool packed) const {
  if (std::this_thread::get_id() == Worker_.get_id()) return;
  {
    std::unique_lock<std::mutex> locked(Lock_);
    Changed_.wait(locked, [this, packed] { return Queue_.empty() && !Writing_ && !(packed && Compacting_); });
  }
  // The failures are told before anything is read, as they would have been without the wait.
  std::vector<std::function<void()>> told;
  {
    const std::lock_guard<std::mutex> locked(Lock_);
    told.swap(Told_);
  }
  for (const auto& tell : told) tell();
}

bool PageHistory::Busy() const {
  const std::lock_guard<std::mutex> locked(Lock_);
  return !Queue_.empty() || Writing_;
}

bool PageHistory::Packing() const {
  const std::lock_guard<std::mutex> locked(Lock_);
  return Compacting_;
}

// These words open the stored commit messages. If one were changed here and in KindOf, commits
// already made with the old word would be read as Post.
const char* PageHistory::KindName(Kind kind) {
  switch (kind) {
    case Connect:
      return "Connect";
    case Post:
      return "Post";
    case Revert:
      return "Revert";
  }
  return "";
}

bool PageHistory::Open(Repository& repository, bool create, QString* why) const {
  const QByteArray path = QFile::encodeName(Folder_);
  if (git_repository_open_bare(&repository.Handle, path.constData()) == 0) {
    MakePrivate(path);
    return true;
  }
  if (QFileInfo(Folder_).exists() && !QFileInfo(Folder_).isDir()) {
    if (why) *why = QStringLiteral("\"%1\" is a file, not the page history's folder").arg(Folder_);
    return false;
  }
  if (!create) {
    if (why) *why = QStringLiteral("there is no page history in \"%1\" yet").arg(Folder_);
    return false;
  }
  // The folder is private before anything goes in; libgit2 makes it, and any folder above it,
  // when it cannot be made here.
  if (::mkdir(path.constData(), 0700) == 0) MakePrivate(path);
  // A bare repository: the pages live only in Git's objects, so nothing is stored twice.
  if (git_repository_init(&repository.Handle, path.constData(), 1) == 0) {
    MakePrivate(path);
    return true;
  }
  if (why)
    *why = QStringLiteral("\"%1\" could not be made a page history: %2")
               .arg(Folder_, GitFailure("init").section(QStringLiteral(": "), 1));
  return false;
}

bool PageHistory::Record(Kind kind, const Pages& pages, const QString& summary, QString* why) {
  Wait();
  QStringList leftOut;
  const bool written =
      Write({kind,
             pages,
             [summary](const Pages&, const std::vector<std::string>&, const Latest&) { return summary; },
             {},
             Clock_->Now(),
             {}},
            why, &leftOut);
  if (written && why && !leftOut.isEmpty()) *why = leftOut.join(QLatin1Char(' '));
  if (written) {
    {
      const std::lock_guard<std::mutex> locked(Lock_);
      Compacting_ = true;
    }
    Changed_.notify_all();
    if (OnRecorded) OnRecorded();
  }
  return written;
}

PageHistory::Pages PageHistory::PagesToKeep(const Job& job, QStringList* leftOut) {
  Pages read;
  // A page that cannot be read back is left out rather than kept wrong; with none left, there is
  // no version.
  for (const auto& [path, file] : job.Read)
    if (std::optional<QByteArray> bytes = file->Read()) read[path] = std::move(*bytes);
  if (!job.Read.empty() && job.Written.empty() && read.empty()) return {};
  if (!read.empty()) read.insert(job.Written.begin(), job.Written.end());
  Pages kept = read.empty() ? job.Written : std::move(read);
  // A page Git cannot keep under its path is left out, alone: the others make the version.
  for (auto page = kept.begin(); page != kept.end();) {
    const QString refused = Refusal(page->first);
    if (refused.isEmpty()) {
      ++page;
      continue;
    }
    if (leftOut)
      *leftOut << QStringLiteral(
                      "the page \"%1\" is left out of it: %2 (rename the page to keep its versions; the other pages "
                      "are kept)")
                      .arg(QString::fromStdString(page->first), refused);
    page = kept.erase(page);
  }
  return kept;
}

namespace {

using Change = std::pair<const PageHistory::Pages::value_type*, git_oid>;

// Writes the pages that differ from the page list's into the repository, and names them in
// changes. A page the latest version holds as it is costs its hash only. A small page is hashed
// before it is written, so that an unchanged one touches no file; a big one is hashed once, as it
// is written.
bool WriteChangedPages(git_repository* repo, git_index* list, const PageHistory::Pages& pages,
                       std::vector<Change>& changes, QString* why) {
  constexpr qsizetype kHashedFirst = 256 * 1024;
  for (const auto& page : pages) {
    const auto& [path, bytes] = page;
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    const git_index_entry* held = git_index_get_bypath(list, path.c_str(), 0);
    git_oid id;
    if (held && bytes.size() < kHashedFirst && git_odb_hash(&id, bytes.constData(), size, GIT_OBJECT_BLOB) == 0 &&
        git_oid_equal(&held->id, &id))
      continue;
    if (git_blob_create_from_buffer(&id, repo, bytes.constData(), size) != 0) return Failed(why, "writing the page");
    if (!held || !git_oid_equal(&held->id, &id)) changes.emplace_back(&page, id);
  }
  return true;
}

// The page's bytes in the page list as it stands, before the new pages go in.
std::optional<QByteArray> Listed(git_repository* repo, git_index* list, const std::string& path) {
  const git_index_entry* held = git_index_get_bypath(list, path.c_str(), 0);
  git_blob* blob = nullptr;
  if (!held || git_blob_lookup(&blob, repo, &held->id) != 0) return std::nullopt;
  const Blob owned(blob);
  return QByteArray(static_cast<const char*>(git_blob_rawcontent(blob)),
                    static_cast<qsizetype>(git_blob_rawsize(blob)));
}

// Commits the page list with the changed pages in it, after head; pages the history already
// holds as they are make no version.
bool CommitChanges(git_repository* repo, git_index* list, const std::vector<Change>& changes, const git_commit* head,
                   const git_tree* headTree, const QDateTime& now, const QByteArray& message, QString* why) {
  for (const auto& [page, id] : changes) {
    git_index_entry entry{};
    entry.id = id;
    entry.mode = GIT_FILEMODE_BLOB;
    entry.path = page->first.c_str();
    entry.file_size = static_cast<std::uint32_t>(page->second.size());
    if (git_index_add(list, &entry) != 0) return Failed(why, "adding the page");
  }
  git_oid treeId;
  if (git_index_write_tree_to(&treeId, list, repo) != 0) return Failed(why, "writing the page list");
  if (headTree && git_oid_equal(&treeId, git_tree_id(headTree))) return true;
  git_tree* tree = nullptr;
  if (git_tree_lookup(&tree, repo, &treeId) != 0) return Failed(why, "reading the page list");
  const Tree newTree(tree);
  git_signature* signed_ = nullptr;
  if (git_signature_new(&signed_, "Brevilo", "brevilo@localhost", now.toSecsSinceEpoch(), now.offsetFromUtc() / 60) !=
      0)
    return Failed(why, "the commit's author");
  const Signature signature(signed_);
  const git_commit* parents[] = {head};
  git_oid commitId;
  if (git_commit_create(&commitId, repo, "HEAD", signature.get(), signature.get(), nullptr, message.constData(), tree,
                        head ? 1 : 0, parents) != 0)
    return Failed(why, "writing the commit");
  return true;
}

}  // namespace

bool PageHistory::Write(const Job& job, QString* why, QStringList* leftOut) {
  const std::shared_lock<std::shared_mutex> objects(Objects_);
  const Pages pages = PagesToKeep(job, leftOut);
  if (pages.empty()) return true;
  Repository repository;
  if (!Open(repository, true, why)) return false;
  git_repository* repo = repository.Handle;
  const Commit head = repository.Head();
  const Tree headTree = TreeOf(head.get());
  git_index* made = nullptr;
  if (git_index_new(&made) != 0) return Failed(why, "the page list");
  const Index list(made);
  if (headTree && git_index_read_tree(made, headTree.get()) != 0) return Failed(why, "reading the latest version");
  // Pages that are all held as they are make no version, which need not be summed up.
  std::vector<Change> changes;
  if (!WriteChangedPages(repo, made, pages, changes, why)) return false;
  if (changes.empty() && headTree) return true;
  // The summary reads the page list before the new pages go in.
  const Latest latest = [&](const std::string& path) { return Listed(repo, made, path); };
  std::vector<std::string> changed;
  for (const auto& change : changes) changed.push_back(change.first->first);
  const QString summary = job.Says ? job.Says(pages, changed, latest) : QString();
  const QByteArray message =
      (QLatin1String(KindName(job.Transfer)) + QLatin1Char(' ') + summary + QLatin1Char('\n')).toUtf8();
  return CommitChanges(repo, made, changes, head.get(), headTree.get(), job.Time, message, why);
}

bool PageHistory::Pack(QString* why) {
  // Every version of a page is kept whole while loose, compressed alone; packed, a version costs
  // its delta. libgit2 computes every delta again at each pack, so the pack is made only once the
  // loose objects pass a count, or a size against that of the pack they would join.
  constexpr std::size_t kLooseCount = 256;
  constexpr qint64 kLooseBytes = 256 * 1024;
  Repository repository;
  if (!Open(repository, false, nullptr)) return true;
  const Commit head = repository.Head();
  if (!head) return true;
  const QString objects = Folder_ + QStringLiteral("/objects");
  const QString packs = objects + QStringLiteral("/pack");
  const LooseObjects loose = ListLoose(objects);
  const QFileInfoList packed = QDir(packs).entryInfoList({QStringLiteral("pack-*.pack")}, QDir::Files);
  qint64 packedBytes = 0;
  for (const QFileInfo& pack : packed) packedBytes += pack.size();
  if (loose.Objects.size() < kLooseCount && loose.Bytes < std::max(kLooseBytes, packedBytes / 2)) return true;

  git_packbuilder* building = nullptr;
  if (git_packbuilder_new(&building, repository.Handle) != 0) return Failed(why, "packing the page history");
  const Owned<git_packbuilder, git_packbuilder_free> builder(building);
  // One thread: the machine is the user's, and the window's thread needs its share.
  git_packbuilder_set_threads(building, 1);
  git_revwalk* walking = nullptr;
  if (git_revwalk_new(&walking, repository.Handle) != 0) return Failed(why, "packing the page history");
  const Walk walk(walking);
  if (git_revwalk_push(walking, git_commit_id(head.get())) != 0 || git_packbuilder_insert_walk(building, walking) != 0)
    return Failed(why, "listing the page history's objects to pack");
  if (git_packbuilder_write(building, QFile::encodeName(packs).constData(), 0, nullptr, nullptr) != 0)
    return Failed(why, "writing the page history's pack");
  const QString name = QStringLiteral("pack-") + QLatin1String(git_packbuilder_name(building));
  const Odb made = OnePack(packs + QLatin1Char('/') + name + QStringLiteral(".idx"));
  if (!made) return Failed(why, "reading the page history's new pack");

  // What the pack holds goes from where it lay before; readers wait meanwhile, so that none meets
  // an object gone from the place it looked.
  const std::unique_lock<std::shared_mutex> alone(Objects_);
  for (const LooseObject& object : loose.Objects)
    if (git_odb_exists(made.get(), &object.Id)) QFile::remove(object.File);
  for (const QString& fan : QDir(objects).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (fan.size() == 2) QDir(objects).rmdir(fan);  // only when empty
  for (const QFileInfo& pack : packed) {
    const QString base = pack.completeBaseName();
    // A pack someone keeps on purpose stays, and so does one with an object the new one lacks.
    if (base == name || QFileInfo::exists(packs + QLatin1Char('/') + base + QStringLiteral(".keep"))) continue;
    const Odb old = OnePack(packs + QLatin1Char('/') + base + QStringLiteral(".idx"));
    if (!old) continue;
    const auto held = [](const git_oid* id, void* payload) {
      return git_odb_exists(static_cast<git_odb*>(payload), id) ? 0 : 1;
    };
    if (git_odb_foreach(old.get(), held, made.get()) != 0) continue;
    // The index first: a pack without one is not read.
    QFile::remove(packs + QLatin1Char('/') + base + QStringLiteral(".idx"));
    for (const QFileInfo& file : QDir(packs).entryInfoList({base + QStringLiteral(".*")}, QDir::Files))
      QFile::remove(file.filePath());
  }
  return true;
}

std::vector<PageHistory::Version> PageHistory::Versions(const std::string& path, QString* why) const {
  Wait();
  const std::shared_lock<std::shared_mutex> objects(Objects_);
  std::vector<Version> versions;
  Repository repository;
  if (!Open(repository, false, why)) return versions;
  const Commit head = repository.Head();
  if (!head) return versions;
  git_revwalk* walking = nullptr;
  if (git_revwalk_new(&walking, repository.Handle) != 0) {
    Failed(why, "reading the history");
    return versions;
  }
  const Walk walk(walking);
  git_revwalk_simplify_first_parent(walking);
  git_revwalk_push(walking, git_commit_id(head.get()));
  git_oid id;
  while (git_revwalk_next(&id, walking) == 0) {
    git_commit* found = nullptr;
    if (git_commit_lookup(&found, repository.Handle, &id) != 0) break;
    const Commit commit(found);
    const std::optional<git_oid> page = PageId(TreeOf(found).get(), path);
    if (!page) continue;
    git_commit* parentFound = nullptr;
    Commit parent(git_commit_parentcount(found) > 0 && git_commit_parent(&parentFound, found, 0) == 0 ? parentFound
                                                                                                      : nullptr);
    const std::optional<git_oid> before = PageId(TreeOf(parent.get()).get(), path);
    if (before && git_oid_equal(&*before, &*page)) continue;
    Version version;
    version.Commit = Hex(id);
    version.Time =
        QDateTime::fromSecsSinceEpoch(git_commit_time(found), Qt::OffsetFromUTC, git_commit_time_offset(found) * 60)
            .toLocalTime();
    version.Summary = QString::fromUtf8(git_commit_summary(found));
    version.Transfer = KindOf(version.Summary);
    git_blob* blob = nullptr;
    if (git_blob_lookup(&blob, repository.Handle, &*page) == 0) {
      version.Size = static_cast<qint64>(git_blob_rawsize(blob));
      git_blob_free(blob);
    }
    versions.push_back(std::move(version));
  }
  return versions;
}

std::optional<QByteArray> PageHistory::Bytes(const QString& commit, const std::string& path, QString* why) const {
  Wait();
  const std::shared_lock<std::shared_mutex> objects(Objects_);
  Repository repository;
  if (!Open(repository, false, why)) return std::nullopt;
  const Commit found = commit.isEmpty() ? repository.Head() : repository.Lookup(commit);
  if (!found) {
    if (why)
      *why = commit.isEmpty() ? QStringLiteral("the page history holds no version yet")
                              : QStringLiteral("the page history holds no version %1").arg(commit);
    return std::nullopt;
  }
  const std::optional<git_oid> page = PageId(TreeOf(found.get()).get(), path);
  git_blob* blob = nullptr;
  if (!page || git_blob_lookup(&blob, repository.Handle, &*page) != 0) {
    if (why) *why = QStringLiteral("the version holds no page \"%1\"").arg(QString::fromStdString(path));
    return std::nullopt;
  }
  const Blob held(blob);
  return QByteArray(static_cast<const char*>(git_blob_rawcontent(blob)),
                    static_cast<qsizetype>(git_blob_rawsize(blob)));
}

std::vector<std::string> PageHistory::Paths(QString* why) const {
  Wait();
  const std::shared_lock<std::shared_mutex> objects(Objects_);
  std::vector<std::string> paths;
  Repository repository;
  if (!Open(repository, false, why)) return paths;
  const Tree tree = TreeOf(repository.Head().get());
  if (!tree) return paths;
  const auto collect = [](const char* root, const git_tree_entry* entry, void* payload) {
    if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB)
      static_cast<std::vector<std::string>*>(payload)->push_back(std::string(root) + git_tree_entry_name(entry));
    return 0;
  };
  git_tree_walk(tree.get(), GIT_TREEWALK_PRE, collect, &paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<PageHistory::DiffLine> PageHistory::Diff(const QByteArray& from, const QByteArray& to) {
  std::vector<DiffLine> lines;
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.flags = GIT_DIFF_FORCE_TEXT;
  git_patch* made = nullptr;
  if (git_patch_from_buffers(&made, from.constData(), static_cast<std::size_t>(from.size()), nullptr, to.constData(),
                             static_cast<std::size_t>(to.size()), nullptr, &options) != 0 ||
      !made)
    return lines;
  const Patch patch(made);
  const auto withoutEnd = [](const char* text, std::size_t length) {
    QByteArray line(text, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line;
  };
  for (std::size_t h = 0; h < git_patch_num_hunks(patch.get()); ++h) {
    const git_diff_hunk* hunk = nullptr;
    std::size_t count = 0;
    if (git_patch_get_hunk(&hunk, &count, patch.get(), h) != 0) break;
    lines.push_back({'@', withoutEnd(hunk->header, hunk->header_len)});
    for (std::size_t l = 0; l < count; ++l) {
      const git_diff_line* line = nullptr;
      if (git_patch_get_line_in_hunk(&line, patch.get(), h, l) != 0) break;
      if (line->origin == GIT_DIFF_LINE_ADDITION || line->origin == GIT_DIFF_LINE_DELETION ||
          line->origin == GIT_DIFF_LINE_CONTEXT)
        lines.push_back({line->origin, withoutEnd(line->content, line->content_len)});
    }
  }
  return lines;
}
