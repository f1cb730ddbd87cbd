#include <algorithm>
#include <functional>

#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_site_resolver.hpp"

namespace vantrel::ingest::call_edges {

// A call that writes a function's qualified name reaches that function.
bool CallSiteResolver::by_exact_name() {
  const CallSite& site = *site_;
  const auto exact_top = idx.by_qualified.top(target);
  const auto exact_nested = FunctionNameIndex::in(nested_qualified, target);
  if (!exact_top.empty() || !exact_nested.empty()) {
    chosen.assign(exact_top.begin(), exact_top.end());
    chosen.insert(chosen.end(), exact_nested.begin(), exact_nested.end());
    // A member of a value or of the caller's base is a method some type owns: an initialiser the grammar cut
    // off from its type (named `init` alone) is no member of any value's type.
    if (on_value || site.binding == CallBinding::base_member) {
      std::erase_if(chosen, [&](std::string_view c) {
        return !idx.methods.contains(c) || !idx.owner_of(c);
      });
    }
    if (!site.library.empty()) std::erase_if(chosen, std::not_fn(in_prefixed_library));
    if (private_to_caller(last_piece)) std::erase_if(chosen, std::not_fn(in_caller_library));
    std::erase_if(chosen, unreachable_for(site));
  }
  if (!chosen.empty() && (!exact_top.empty() || !exact_nested.empty())) {
    ++counters.resolved;
    if (chosen.size() <= kSelectableCandidates) select_by_call(chosen, site, idx);
    for (const std::string_view c : chosen) emit(c, site.line, CallResolution::exact_qualified, chosen.size());
    return true;
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
