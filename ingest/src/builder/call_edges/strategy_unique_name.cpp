#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/julia_dispatch.hpp"

namespace vantrel::ingest::call_edges {

// The one function of a name, where it takes the call.
bool CallSiteResolver::by_unique_name() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  if (!by_stated_type && list.size() == 1) {
    // The one function of a name is the callee only when it takes the arguments the call passes:
    // `text.Trim()` on a string is no call of a project's `Trim(buffer, start, length)`.
    bool takes = true;
    if (site.argument_count) {
      list.for_each([&](std::string_view c) {
        const auto* record = find_in(idx.record_of, c);
        takes = record == nullptr || takes_arguments(**record, *site.argument_count);
      });
    }
    list.for_each([&](std::string_view c) {
      const auto* record = find_in(idx.record_of, c);
      takes = takes && (record == nullptr || !idx.rules_of((*record)->file_path).multiple_dispatch ||
                        julia_may_take(**record, site.argument_types, idx));
    });
    list.for_each([&](std::string_view c) { takes = takes && !unreachable_for(site)(c); });
    if (!takes) {
      ++counters.unresolved;
      return true;
    }
    ++counters.resolved;
    list.for_each([&](std::string_view c) { emit(c, site.line, CallResolution::unique_name, 1); });
    return true;
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
