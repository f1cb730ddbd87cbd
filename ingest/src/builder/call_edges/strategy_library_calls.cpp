#include <algorithm>

#include "builder/call_edges/builtin_calls.hpp"
#include "builder/call_edges/call_site_resolver.hpp"

namespace vantrel::ingest::call_edges {

// A call that reaches nothing the tree defines: a builtin, a name the caller binds itself, a method every value
// has where the language gives every value some.
bool CallSiteResolver::leaves_to_library() {
  const CallSite& site = *site_;
  // A builtin name stays a builtin unless an import names what it calls (`fmt.Errorf`) or the tree defines it
  // where the call looks first (see calls_the_builtin).
  if (!imported && calls_the_builtin(function, site, last_piece, last_dot == std::string_view::npos, receiver_type,
                                     builtins, idx)) {
    ++counters.builtin_skipped;
    return true;
  }
  if (bound_by_caller || (on_other_value && receiver_type.empty() &&
                          std::ranges::find(rules.methods_of_every_value, last_piece) !=
                              rules.methods_of_every_value.end())) {
    ++counters.unresolved;
    return true;
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
