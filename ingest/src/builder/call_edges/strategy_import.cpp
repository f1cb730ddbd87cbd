/*
 * Settles a call site whose head an import binds: the imported candidates are copied, filtered by
 * what the caller can reach, then by the call itself, and counted. True means the site is settled,
 * even when nothing is left.
 */
#include <functional>

#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_site_resolver.hpp"

namespace vantrel::ingest::call_edges {

// A call whose head an import binds reaches what the import names.
bool CallSiteResolver::by_import() {
  const CallSite& site = *site_;
  if (imported) {
    chosen.assign(imported->begin(), imported->end());
    if (private_to_caller(last_piece)) std::erase_if(chosen, std::not_fn(in_caller_library));
    std::erase_if(chosen, unreachable_for(site));
    // A list longer than kSelectableCandidates skips this step and meets the max_candidates test
    // unselected.
    if (chosen.size() <= kSelectableCandidates) select_by_call(chosen, site, idx);
    if (chosen.empty()) {
      ++counters.unresolved;
    } else if (chosen.size() > max_candidates) {
      ++counters.ambiguous;
    } else {
      ++counters.resolved;
      for (const std::string_view c : chosen) emit(c, site.line, CallResolution::namespace_import, chosen.size());
    }
    return true;
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
