#include "builder/call_edges/scope_guesses.hpp"

#include <algorithm>

#include "builder/call_edges/call_selection.hpp"

namespace vantrel::ingest::call_edges {

bool below_any_import(std::string_view candidate, std::span<const std::string_view> imports) {
  // An import that holds the candidate is one of its prefixes that end before a separator, so those prefixes
  // are looked up rather than every import tested. They ascend as the imports do, so each is searched for from
  // where the shorter one was found; and an import that begins with a longer prefix begins with the shorter
  // one too, so once no import begins with a prefix, none is a longer one.
  auto from = imports.begin();
  for (std::size_t at = 1; at < candidate.size(); ++at) {
    const char c = candidate[at];
    if (c != '.' && (c != ':' || at + 1 == candidate.size() || candidate[at + 1] != ':')) continue;
    const std::string_view prefix = candidate.substr(0, at);
    from = std::lower_bound(from, imports.end(), prefix);
    if (from == imports.end() || !from->starts_with(prefix)) return false;
    if (from->size() == prefix.size()) return true;
  }
  return false;
}

CallResolution narrow_by_scope_guesses(Selection& list, std::string_view name, std::string_view caller_file,
                                       std::uint8_t group, std::span<const std::string_view> imports,
                                       std::optional<std::uint32_t> argument_count, const CallIndexes& idx,
                                       std::vector<std::uint32_t>& scratch, CallResolution how) {
  if (!imports.empty()) {
    scratch.clear();
    if (list.indexed()) {
      // The name's prefix keys ascend as the imports do, so the keys that are imports are met in one walk.
      const NamePositions::NameSlice by_prefix = list.slice(idx.by_prefix, name);
      std::size_t key = 0;
      for (const std::string_view import : imports) {
        while (key < by_prefix.keys.size() && by_prefix.keys[key] < import) ++key;
        for (; key < by_prefix.keys.size() && by_prefix.keys[key] == import; ++key) {
          scratch.push_back(by_prefix.positions[key]);
        }
        if (key == by_prefix.keys.size()) break;
      }
    }
    if (list.narrow(union_of(scratch), [imports](std::string_view c) { return below_any_import(c, imports); }) != 0) {
      how = CallResolution::namespace_import;
    }
    if (list.size() <= 1) return how;
  }
  const auto in_file = [&idx, caller_file, argument_count](std::string_view c) {
    const auto* record = find_in(idx.record_of, c);
    if (record == nullptr || (*record)->file_path != caller_file) return false;
    return !argument_count || takes_arguments(**record, *argument_count);
  };
  if (list.narrow(list.positions(idx.by_file, name, caller_file), in_file) != 0) {
    how = CallResolution::same_file;
    if (list.size() == 1) return how;
  }
  if (list.narrow(list.positions(idx.by_group, name, CallIndexes::group_key(group)),
                  [&idx, group](std::string_view c) { return idx.group_of_function(c) == group; }) != 0) {
    how = CallResolution::lang_group;
  }
  return how;
}

}  // namespace vantrel::ingest::call_edges
