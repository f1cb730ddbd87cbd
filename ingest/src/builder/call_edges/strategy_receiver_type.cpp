#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/stated_receiver.hpp"

namespace vantrel::ingest::call_edges {

// A receiver whose type the source states: that type's methods, its ancestors' and those extensions add.
bool CallSiteResolver::by_receiver_type() {
  const CallSite& site = *site_;
  Selection& list = *selection;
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
