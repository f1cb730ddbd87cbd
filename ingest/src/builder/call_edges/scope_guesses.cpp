#include "builder/call_edges/scope_guesses.hpp"

#include <algorithm>

#include "builder/call_edges/call_selection.hpp"

namespace vantrel::ingest::call_edges {

bool below_import(std::string_view candidate, std::string_view import) {
  if (import.empty() || import.size() >= candidate.size() || !candidate.starts_with(import)) return false;
  const std::string_view rest = candidate.substr(import.size());
  return rest.front() == '.' || rest.starts_with("::");
}

CallResolution narrow_by_scope_guesses(Selection& list, std::string_view name, std::string_view caller_file,
                                       std::uint8_t group, const std::vector<std::string>* imports,
                                       std::optional<std::uint32_t> argument_count, const CallIndexes& idx,
                                       std::vector<std::uint32_t>& scratch, CallResolution how) {
  if (imports != nullptr) {
    scratch.clear();
    if (list.indexed()) {
      const NamePositions::NameSlice by_prefix = list.slice(idx.by_prefix, name);
      for (const std::string& import : *imports) {
        const auto positions = NamePositions::find(by_prefix, import);
        scratch.insert(scratch.end(), positions.begin(), positions.end());
      }
    }
    if (list.narrow(union_of(scratch), [imports](std::string_view c) {
          return std::any_of(imports->begin(), imports->end(),
                             [c](const std::string& import) { return below_import(c, import); });
        }) != 0) {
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
