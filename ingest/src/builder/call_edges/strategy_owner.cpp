#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/stated_receiver.hpp"

namespace vantrel::ingest::call_edges {

// The caller's own type, its ancestors, its owner and its package.
bool CallSiteResolver::by_owner() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  // A bare call in a method may reach its type's methods, named by the type's simple name; a bare call in a
  // free function reaches its own module's functions only (the same-owner step below), never those of
  // another module that ends in the same name (every `tests` module of a workspace).
  const std::optional<std::string_view> key =
      receiver ? receiver
               : (owner_short && idx.methods.contains(self) && !on_other_value ? std::optional(*owner_short)
                                                                                : std::nullopt);
  // The caller's own type, where it is nested in a class (Java `Vector.ListItr`), is that type alone: a
  // nested type of its simple name in another class (`LinkedList.ListItr`) is another type.
  const auto nested_in_class = [&](std::string_view type) {
    const std::size_t cut = type.rfind('.');
    return cut != std::string_view::npos && idx.class_qualified_names.contains(type.substr(0, cut));
  };
  if (!by_receiver && key && !receiver && owner != nullptr && rules.package_classes && nested_in_class(*owner)) {
    by_receiver = narrow_as(CallResolution::receiver, list.positions(idx.by_owner, name, *owner),
                            [&](std::string_view c) {
                              const auto* o = find_in(idx.owner_of, c);
                              return o != nullptr && *o == *owner;
                            });
  } else if (!by_receiver && key) {
    by_receiver =
        narrow_as(CallResolution::receiver, list.positions(idx.by_owner_short, name, *key), owned_by(*key));
    if (by_receiver) receiver_class = *key;
  }
  if (!by_receiver && !receiver && owner_short && !on_other_value) {
    if (const auto* ancestors = find_in(idx.ancestors, *owner_short)) {
      const std::size_t kept = narrow_to_ancestors(list, name, *ancestors, idx, ancestor_union);
      if (kept == 1) {
        ++counters.resolved;
        ++counters.inherited;
        list.for_each([&](std::string_view c) { emit(c, site.line, CallResolution::inherited, 1); });
        return true;
      }
      if (kept >= 2) how = CallResolution::inherited;
    }
  }
  if (owner && list.size() >= 2 && !on_other_value) {
    narrow_as(CallResolution::same_owner, list.positions(idx.by_owner, name, *owner),
              [&](std::string_view c) {
                const auto* o = find_in(idx.owner_of, c);
                return o != nullptr && *o == *owner && takes_site_arguments(c);
              });
  }
  narrow_to_caller_package_first();
  // A bare C++ call looks its name up in the namespaces around the caller: where one of them holds a free
  // function of the name, a free function of a namespace that does not hold the caller (one nested beside
  // it: `adl_test::AllOf` seen from `testing::matchers_test`) is no callee, whichever file defines it. A
  // name with many candidates is left to the guesses below.
  if (is_cpp_file && !receiver && !by_receiver && site.binding == CallBinding::unknown && list.size() > 1 &&
      top.size() < kIndexedCandidates) {
    const std::string_view caller_scope = enclosing_scope(scope_path(digest_base(self).value_or(self)));
    const auto around_caller = [&](std::string_view c) {
      if (idx.methods.contains(c)) return false;
      const std::string_view scope = enclosing_scope(scope_path(digest_base(c).value_or(c)));
      if (scope.empty() || caller_scope == scope) return true;
      return caller_scope.starts_with(scope) && caller_scope.substr(scope.size()).starts_with("::");
    };
    bool any_around = false;
    list.for_each([&](std::string_view c) { any_around = any_around || around_caller(c); });
    if (any_around) {
      list.narrow({}, [&](std::string_view c) { return idx.methods.contains(c) || around_caller(c); });
    }
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
