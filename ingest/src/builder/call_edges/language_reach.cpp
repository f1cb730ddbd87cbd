#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/unit_reach.hpp"

namespace vantrel::ingest::call_edges {

// The reach a language's units of code give a name, each selected by the caller's language's call rules (its
// row of the language table): crates reach only the crates they depend on, package targets only the targets
// they import, and a library keeps its private names, its import prefixes and its bare calls' scope.
void CallSiteResolver::narrow_by_language_reach() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  if (rules.crates && caller_crate != nullptr && list.size() != 0) {
    narrow_to_reachable_crates(list, name, receiver, *caller_crate, idx, crate_union);
  }
  if (rules.package_targets && caller_swift_target != nullptr && list.size() != 0) {
    narrow_to_reachable_targets(list, top, *caller_swift_target, imports == nullptr ? nullptr : *imports, idx,
                                extension_union);
  }
  if (!rules.libraries) return;
  if (private_to_caller(name) && list.size() != 0) {
    const auto* files = find_in(idx.files_of_module, *dart_library);
    if (narrow_to_files(list, name, files == nullptr ? std::span<const std::string_view>{} : *files,
                        in_caller_library) == 0) {
      list.clear();
    }
  }
  if (!site.library.empty() && list.size() != 0 &&
      narrow_to_files(list, name, dart.prefixed_files(), in_prefixed_library) == 0) {
    list.clear();
  }
  if (dart.is_bare_call(site) && list.size() != 0) {
    const auto in_scope_of_site = [&](std::string_view c) { return !dart.out_of_scope(site, c); };
    dart_scope_union.clear();
    for (std::uint32_t p = 0; p < top.size(); ++p) {
      if (in_scope_of_site(top[p])) dart_scope_union.push_back(p);
    }
    if (list.narrow(dart_scope_union, in_scope_of_site) == 0) list.clear();
  }
}

// Among several candidates, those of the caller's own package, where the language looks a name up there
// before anywhere else.
void CallSiteResolver::narrow_to_caller_package_first() {
  Selection& list = *selection;
  if (rules.own_package_first && list.size() > 1 &&
      narrow_to_own_package(list, top, function.file_path, idx, r_package_union) != 0) {
    how = CallResolution::namespace_import;
  }
}

}  // namespace vantrel::ingest::call_edges
