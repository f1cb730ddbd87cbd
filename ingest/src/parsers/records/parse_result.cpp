/*
 * Folds parse results together and holds two small helpers for the records. Both merging and
 * sizing walk the lists through `for_each_list`, so a list missing there would be dropped from a
 * merge. `merge_all` counts, reserves, then merges in order.
 */
#include "parsers/records/parse_result.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <tuple>

namespace vantrel::ingest {
namespace {

template <typename Record>
void append_moved(std::vector<Record>& into, std::vector<Record>& from) {
  if (from.empty()) return;
  // Takes over the whole buffer only when the target has no room of its own. After `merge_all`
  // reserves 5 for parts of 2 and 3, the first part is appended instead, which keeps the reserved
  // buffer.
  if (into.empty() && into.capacity() < from.size()) {
    into = std::move(from);
    return;
  }
  // No exact reserve here: merging many small results one after another must keep the vector's geometric
  // growth, or every append reallocates and the whole merge turns quadratic.
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Every list of a result, for the steps that treat the thirteen alike.
template <typename Visit>
void for_each_list(ParseResult& total, ParseResult& part, Visit visit) {
  visit(total.files, part.files);
  visit(total.functions, part.functions);
  visit(total.classes, part.classes);
  visit(total.enums, part.enums);
  visit(total.interfaces, part.interfaces);
  visit(total.type_relations, part.type_relations);
  visit(total.fields, part.fields);
  visit(total.constants, part.constants);
  visit(total.elements, part.elements);
  visit(total.selectors, part.selectors);
  visit(total.transfers, part.transfers);
  visit(total.references, part.references);
  visit(total.aliases, part.aliases);
}

}  // namespace

bool ExportedLibrary::exports(std::string_view name) const {
  // Without a `show` list everything passes this step. A hidden name is refused even when shown:
  // `show f, g hide g` passes only `f`.
  if (shown && std::find(shown->begin(), shown->end(), name) == shown->end()) return false;
  return std::find(hidden.begin(), hidden.end(), name) == hidden.end();
}

void sort_unique_refs(std::vector<NameRef>& refs) {
  const auto key = [](const NameRef& r) { return std::tie(r.name, r.line); };
  std::sort(refs.begin(), refs.end(), [&](const NameRef& a, const NameRef& b) { return key(a) < key(b); });
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
}

ParseResult ParseResult::merge_all(std::vector<ParseResult>& results) {
  ParseResult total;
  if (results.size() == 1) {
    total = std::move(results.front());
    return total;
  }
  // One slot per list, in visiting order; a list added to `for_each_list` needs a larger array, or
  // the count is written past its end.
  std::array<std::size_t, 13> counts{};
  for (ParseResult& result : results) {
    std::size_t list = 0;
    for_each_list(result, result, [&](auto& records, auto&) { counts[list++] += records.size(); });
  }
  std::size_t list = 0;
  for_each_list(total, total, [&](auto& records, auto&) { records.reserve(counts[list++]); });
  for (ParseResult& result : results) total.merge(std::move(result));
  return total;
}

void ParseResult::merge(ParseResult&& other) {
  for_each_list(*this, other, [](auto& into, auto& from) { append_moved(into, from); });
  // Appending leaves moved-from records behind in `other`, so it is reset to empty lists.
  other = ParseResult{};
}

}  // namespace vantrel::ingest
