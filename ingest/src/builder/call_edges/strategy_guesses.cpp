#include <algorithm>

#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/scope_guesses.hpp"

namespace vantrel::ingest::call_edges {

// Several candidates narrowed by the caller's file, imports and language group; too many left is ambiguous.
bool CallSiteResolver::by_guesses() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  // Candidates a receiver's type selected are all that type's: imports, the file and the language guess
  // nothing among them, and the call itself selects by its arguments below. Where language guesses are
  // refused, a receiver's several candidates go through them still, so that they stay refused.
  if (list.size() > 1 && (!by_receiver || few_language_guesses)) {
    const bool arity_selects = (is_cpp_file || is_csharp_file) && site.argument_count;
    how = narrow_by_scope_guesses(list, name, function.file_path, group, imports == nullptr ? nullptr : *imports,
                                  arity_selects ? site.argument_count : std::nullopt, idx, import_union, how);
    // The language group keeps every candidate of a package-scoped name: it guessed nothing.
    if (package_scoped && how == CallResolution::lang_group) how = CallResolution::same_owner;
    if (list.size() > 1 && !receiver && !by_receiver && rules.package_classes && caller_package != nullptr) {
      const auto* files = find_in(idx.files_of_module, *caller_package);
      const auto constructs_in_package = [&](std::string_view c) {
        const auto* file = idx.file_of_function(c);
        const auto* package = file == nullptr ? nullptr : find_in(idx.package_of_file, *file);
        const auto* short_owner = find_in(idx.owner_short_of, c);
        return package != nullptr && *package == *caller_package && short_owner != nullptr && *short_owner == name;
      };
      // The package names the class, not the constructor: `how` stays, so that the call's arguments must
      // still select one of them.
      if (files != nullptr) narrow_to_files(list, name, *files, constructs_in_package);
    }
  }
  if (list.size() > std::max(max_candidates, kSelectableCandidates)) {
    ++counters.ambiguous;
    return true;
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
