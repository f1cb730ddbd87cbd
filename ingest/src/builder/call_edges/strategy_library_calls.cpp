#include "builder/call_edges/builtin_calls.hpp"
#include "builder/call_edges/call_site_resolver.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// The methods every Dart object has (Object's): a call of one on a value of unknown type runs that value's
// own, most often a library type's (`date.day.toString()`), so the tree's one override of the name is no
// callee found by its name alone.
bool dart_object_method(std::string_view name) { return name == "toString" || name == "noSuchMethod"; }

}  // namespace

// A call that reaches nothing the tree defines: a builtin, a name the caller binds itself, a method every Dart
// object has.
bool CallSiteResolver::leaves_to_library() {
  const CallSite& site = *site_;
  // A builtin name stays a builtin unless an import names what it calls (`fmt.Errorf`) or the tree defines it
  // where the call looks first (see calls_the_builtin).
  if (!imported && calls_the_builtin(function, site, last_piece, last_dot == std::string_view::npos, receiver_type,
                                     builtins, idx)) {
    ++counters.builtin_skipped;
    return true;
  }
  if (bound_by_caller || (dart_library != nullptr && on_other_value && receiver_type.empty() &&
                          dart_object_method(last_piece))) {
    ++counters.unresolved;
    return true;
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
