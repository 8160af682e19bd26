// What the preview shows of the pages under edit: the news page, or the link page chosen in the
// list, as a post would write them now; or, when there is none, why.
#pragma once

#include <optional>

#include <QString>

#include "PreviewPane.h"

class LinksCycle;
class NewsCycle;
class TlxDBSource;

struct PreviewSources {
  const TlxDBSource& Config;
  const TlxDBSource& Index;
  const TlxDBSource& News;
  const TlxDBSource& LinkFiles;
  const TlxDBSource& Links;
  const NewsCycle& NewsPage;
  const LinksCycle& LinkPages;
};

std::optional<PreviewPage> PreviewedNews(const PreviewSources& sources, QString& why);
// row: the link page chosen in the list.
std::optional<PreviewPage> PreviewedLinks(const PreviewSources& sources, int row, QString& why);
