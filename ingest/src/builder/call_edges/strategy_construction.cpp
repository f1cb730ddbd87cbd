#include "builder/call_edges/call_site_resolver.hpp"

namespace vantrel::ingest::call_edges {

// A construction that states the type it makes: that type's constructors.
bool CallSiteResolver::by_construction() {
  Selection& list = *selection;
  // A C# construction states the type it makes, by the name it calls with the arity it writes.
  constructs = is_csharp_file && receiver_type.starts_with(target) &&
               (receiver_type.size() == target.size() || receiver_type[target.size()] == '`');
  if (constructs && enclosing_type_named(receiver_type)) {
    if (!narrow_as(CallResolution::receiver, list.positions(idx.by_owner, name, constructed_type),
                   [&](std::string_view c) {
                     const auto* o = find_in(idx.owner_of, c);
                     return o != nullptr && *o == constructed_type;
                   })) {
      ++counters.unresolved;
      return true;
    }
    by_receiver = true;
  } else if (constructs) {
    // Elsewhere the type of that name and arity: `new Options { }` makes the plain `Options`, not the generic
    // `Options<T>` it derives from, and calls no constructor the tree writes where `Options` declares none.
    const auto made_by = [&](std::string_view c) {
      const auto* o = find_in(idx.owner_of, c);
      return o != nullptr && o->ends_with(receiver_type) &&
             (o->size() == receiver_type.size() || (*o)[o->size() - receiver_type.size() - 1] == '.');
    };
    scope_union.clear();
    for (std::uint32_t p = 0; p < top.size(); ++p) {
      if (made_by(top[p])) scope_union.push_back(p);
    }
    if (list.narrow(scope_union, made_by) == 0) {
      ++counters.unresolved;
      return true;
    }
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
