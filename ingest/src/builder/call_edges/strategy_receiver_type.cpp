#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/stated_receiver.hpp"
#include "builder/call_edges/call_site_resolver.hpp"

namespace vantrel::ingest::call_edges {

// A receiver whose type the source states, or a construction that states the type it makes.
bool CallSiteResolver::by_receiver_type() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  how = package_scoped ? CallResolution::same_owner : CallResolution::global_fallback;
  // A receiver whose type the source states reaches that type's methods and its ancestors' only: a method of
  // a built-in, standard-library or external type is no project method of the same name.
  by_receiver = false;
  by_stated_type = !receiver_type.empty();
  // The class whose own members of the name the receiver selected, for the members its `using` brings in.
  receiver_class = {};
  // A C# construction states the type it makes, by the name it calls with the arity it writes.
  constructs = is_csharp_file && receiver_type.starts_with(target) &&
                          (receiver_type.size() == target.size() || receiver_type[target.size()] == '`');
  if (constructs && enclosing_type_named(receiver_type)) {
    if (!narrow_as(CallResolution::receiver, CallIndexes::positions(idx.by_owner, name, constructed_type),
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
  if (by_stated_type && !by_receiver) {
    // An operator the class does not own (or owns only out of the caller's reach) may be a free one taking
    // its value first, found through the class's own scope as C++ looks operators up (a friend the class
    // body defines): whether one was linked.
    const bool operator_site =
        is_cpp_file && site.argument_count && name.starts_with("operator") && target.starts_with("value.");
    const auto linked_free_operator = [&] {
      if (!operator_site) return false;
      chosen = free_operators_taking(top, receiver_type, *site.argument_count,
                                     site.argument_types.empty() ? std::string_view() : site.argument_types.front(),
                                     function.file_path, idx);
      std::erase_if(chosen, unreachable_for(site));
      if (chosen.size() != 1) return false;
      ++counters.resolved;
      emit(chosen.front(), site.line, CallResolution::receiver, 1);
      return true;
    };
    switch (narrow_to_stated_type(list, name, top, receiver_type, on_other_value, rules, idx, ancestor_union,
                                  extension_union, self)) {
      case StatedType::unreachable:
        if (!linked_free_operator()) ++counters.unresolved;
        return true;
      case StatedType::inherited_once: {
        // The one ancestor's method is still out of reach where another source keeps its class to itself
        // (a class of a test's file that shares its simple name with the one an alias names), and an
        // ancestor's operator is another class's where it cannot take the other operand.
        bool reachable = true;
        list.for_each([&](std::string_view c) {
          reachable = reachable && !unreachable_for(site)(c) &&
                      !(operator_site && !site.argument_types.empty() &&
                        operator_refuses_operand(c, site.argument_types.front(), idx));
        });
        if (!reachable) {
          if (!linked_free_operator()) ++counters.unresolved;
          return true;
        }
        ++counters.resolved;
        ++counters.inherited;
        list.for_each([&](std::string_view c) { emit(c, site.line, CallResolution::inherited, 1); });
        return true;
      }
      case StatedType::owned:
        how = CallResolution::receiver;
        by_receiver = true;
        receiver_class = simple_part(receiver_type);
        break;
      case StatedType::inherited:
        how = CallResolution::inherited;
        by_receiver = true;
        break;
      case StatedType::added:
        by_stated_type = false;
        break;
    }
  }
  return false;
}

}  // namespace vantrel::ingest::call_edges
