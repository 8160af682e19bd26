// What a post changed on the news page, counted by its items.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <deque>

#include <QString>
#include <QStringList>

#include "NewsPage.h"
#include "PageHistory.h"
#include "lxDBData.h"

namespace {

// A news item's fields as they lie in the page.
constexpr const char* kNewsFields[] = {"Date", "Time", "Title", "Name", "Text", "Subline"};
using NewsItem = std::array<std::string_view, 6>;
// A key of an item: some of its fields; none pairs nothing.
using ItemKey = std::span<const std::string_view>;

// A news page read for its items, which lie in the page and in the records it keeps.
class NewsItems {
 public:
  explicit NewsItems(const QByteArray& page) {
    if (!ReadNewsPageData(TlxSharedBytes(page), Page_.Index, Page_.News).Editable()) return;
    Items.reserve(static_cast<std::size_t>(Page_.News.RecordCount()));
    for (int row = 0; row < Page_.News.RecordCount(); ++row) {
      NewsItem& item = Items.emplace_back();
      for (std::size_t field = 0; field < item.size(); ++field) {
        const TlxField* value = Page_.NewsData.FieldAt(kNewsFields[field], row);
        item[field] = !value                          ? std::string_view()
                      : value->DataType() == dtString ? value->GetTextView()
                                                      : std::string_view(Owned_.emplace_back(value->GetAsText()));
      }
    }
  }
  std::vector<NewsItem> Items;

 private:
  NewsPageSources Page_;
  std::deque<std::string> Owned_;  // the values held other than as text
};

// A long field, such as an item's text, is hashed by its size and its ends: keys that differ
// only within are told apart when they are compared.
struct KeyHash {
  std::size_t operator()(ItemKey key) const {
    constexpr std::size_t kEnds = 32;
    const std::hash<std::string_view> hashed;
    std::size_t hash = key.size();
    for (const std::string_view field : key)
      hash = (hash * 1000003u) ^ (field.size() <= 2 * kEnds ? hashed(field)
                                                            : field.size() ^ (hashed(field.substr(0, kEnds)) * 31u) ^
                                                                  hashed(field.substr(field.size() - kEnds)));
    return hash;
  }
};
struct KeyEqual {
  bool operator()(ItemKey a, ItemKey b) const { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
};

// Takes out of both lists the pairs with the same key, first come first paired; an empty key
// pairs nothing. Returns how many were paired.
int Pair(std::vector<const NewsItem*>& before, std::vector<const NewsItem*>& after, ItemKey (*key)(const NewsItem&)) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The items of after by key, in turn: the first waiting one, and each one's next of that key.
  std::unordered_map<ItemKey, std::pair<std::size_t, std::size_t>, KeyHash, KeyEqual> waiting;  // key -> first, last
  waiting.reserve(after.size());
  std::vector<std::size_t> next(after.size(), kNone);
  for (std::size_t i = 0; i < after.size(); ++i) {
    const ItemKey k = key(*after[i]);
    if (k.empty()) continue;
    const auto [found, fresh] = waiting.try_emplace(k, i, i);
    if (!fresh) found->second.second = next[found->second.second] = i;
  }
  std::vector<bool> paired(after.size(), false);
  std::vector<const NewsItem*> left;
  for (const NewsItem* item : before) {
    const auto found = waiting.find(key(*item));
    if (found == waiting.end() || found->second.first == kNone) {
      left.push_back(item);
      continue;
    }
    paired[found->second.first] = true;
    found->second.first = next[found->second.first];
  }
  const int count = static_cast<int>(before.size() - left.size());
  std::vector<const NewsItem*> rest;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (!paired[i]) rest.push_back(after[i]);
  before = std::move(left);
  after = std::move(rest);
  return count;
}

std::vector<const NewsItem*> Pointers(const std::vector<NewsItem>& items) {
  std::vector<const NewsItem*> pointers;
  pointers.reserve(items.size());
  for (const NewsItem& item : items) pointers.push_back(&item);
  return pointers;
}

}  // namespace

QString NewsChanges(const QByteArray& before, const QByteArray& after) {
  const NewsItems was(before), is(after);
  if (before.isEmpty())
    return QStringLiteral("news: %1 item%2").arg(is.Items.size()).arg(is.Items.size() == 1 ? "" : "s");
  std::vector<const NewsItem*> old = Pointers(was.Items), now = Pointers(is.Items);
  // Most items stand as they were, before and after the few that changed: those pair at once.
  std::size_t front = 0, back = 0;
  while (front < old.size() && front < now.size() && *old[front] == *now[front]) ++front;
  while (back < old.size() - front && back < now.size() - front &&
         *old[old.size() - 1 - back] == *now[now.size() - 1 - back])
    ++back;
  old.erase(old.end() - static_cast<std::ptrdiff_t>(back), old.end());
  now.erase(now.end() - static_cast<std::ptrdiff_t>(back), now.end());
  old.erase(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(front));
  now.erase(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(front));
  Pair(old, now, [](const NewsItem& item) { return ItemKey(item); });
  // An item keeps its anchor when it is edited; one without keeps at least its date line.
  int changed =
      Pair(old, now, [](const NewsItem& item) { return item[3].empty() ? ItemKey() : ItemKey(item).subspan(3, 1); });
  changed += Pair(old, now, [](const NewsItem& item) { return item[3].empty() ? ItemKey(item).first(3) : ItemKey(); });
  QStringList parts;
  for (const auto& [count, what] : {std::pair{static_cast<int>(now.size()), "added"},
                                    {changed, "changed"},
                                    {static_cast<int>(old.size()), "deleted"}})
    if (count > 0)
      parts << (parts.isEmpty()
                    ? QStringLiteral("%1 item%2 %3").arg(count).arg(count == 1 ? "" : "s").arg(QLatin1String(what))
                    : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what)));
  return QStringLiteral("news: ") +
         (parts.isEmpty() ? QStringLiteral("no item changed") : parts.join(QStringLiteral(", ")));
}
