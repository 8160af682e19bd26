// The libgit2 objects the page history uses, each freed with its owner, and libgit2's words for
// a failure. Used only inside the history's sources.
#pragma once

#include <git2.h>

#include <memory>

#include <QString>

template <typename T, void (*Free)(T*)>
struct Freed {
  void operator()(T* object) const { Free(object); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freed<T, Free>>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeEntry = Owned<git_tree_entry, git_tree_entry_free>;
using Blob = Owned<git_blob, git_blob_free>;
using Index = Owned<git_index, git_index_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Walk = Owned<git_revwalk, git_revwalk_free>;
using Patch = Owned<git_patch, git_patch_free>;

// libgit2's reason for the last failure, or what was being done when it gives none.
inline QString GitFailure(const char* doing) {
  const git_error* error = git_error_last();
  const QString reason = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
  return QStringLiteral("%1: %2").arg(QLatin1String(doing), reason);
}

inline bool Failed(QString* why, const char* doing) {
  if (why) *why = GitFailure(doing);
  return false;
}

inline QString Hex(const git_oid& id) {
  char text[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(text, sizeof text, &id);
  return QString::fromLatin1(text);
}
