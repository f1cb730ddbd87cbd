#include <algorithm>

#include "builder/call_edges/call_site_resolver.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/stated_receiver.hpp"

namespace vantrel::ingest::call_edges {

// A receiver of a union type (`Disk|Cloud $x`) holds a value of one of its member classes: the call reaches
// each member's method of the name, its own or the one its ancestors give it, and nothing where no member has
// one. No guess follows, since the union already states every class the value may be of. A PHP class whose
// ancestors give it several methods of the name is read the same way, as a union of one.
bool CallSiteResolver::by_union_receiver(CallResolution found) {
  const CallSite& site = *site_;
  Selection& list = *selection;
  union_scope.clear();
  list.for_each([&](std::string_view c) { union_scope.push_back(c); });
  chosen.clear();
  // The site's own selection may view the shared scratch lists; each member's narrowing has its own.
  std::vector<std::uint32_t> member_ancestors;
  std::vector<std::uint32_t> member_extensions;
  for (std::string_view members = receiver_type; !members.empty();) {
    const std::size_t cut = members.find(kClassUnionSeparator);
    const std::string_view member = members.substr(0, cut);
    members = cut == std::string_view::npos ? std::string_view{} : members.substr(cut + 1);
    Selection of_member(top, nested);
    const StatedType stated = narrow_to_stated_type(of_member, name, top, member, on_other_value, rules, idx,
                                                    member_ancestors, member_extensions, self);
    if (stated != StatedType::owned && stated != StatedType::inherited && stated != StatedType::inherited_once) {
      continue;
    }
    // Of the methods the member's ancestors give it, one that another of them overrides (an interface's
    // declaration beside the base class's method that implements it) is not the one a call runs.
    const auto overridden = [&](std::string_view c) {
      const auto* owner = find_in(idx.owner_short_of, c);
      bool below = false;
      of_member.for_each([&](std::string_view other) {
        const auto* other_owner = find_in(idx.owner_short_of, other);
        const auto* ancestors = other_owner == nullptr ? nullptr : find_in(idx.ancestors, *other_owner);
        below = below || (owner != nullptr && other != c && ancestors != nullptr && ancestors->contains(*owner));
      });
      return below;
    };
    of_member.for_each([&](std::string_view c) {
      if (std::ranges::find(union_scope, c) != union_scope.end() && std::ranges::find(chosen, c) == chosen.end() &&
          !unreachable_for(site)(c) && (stated != StatedType::inherited || !overridden(c))) {
        chosen.push_back(c);
      }
    });
  }
  if (chosen.empty()) {
    ++counters.unresolved;
    return true;
  }
  ++counters.resolved;
  if (found == CallResolution::inherited) ++counters.inherited;
  for (const std::string_view c : chosen) emit(c, site.line, found, chosen.size());
  return true;
}

// A receiver whose type the source states: that type's methods, its ancestors' and those extensions add.
bool CallSiteResolver::by_receiver_type() {
  const CallSite& site = *site_;
  Selection& list = *selection;
  // A type the source states is one of the caller's language group's: another group's class of its simple
  // name (a Python `Engine` beside a TypeScript one in one tree) owns no method the call reaches.
  if (by_stated_type && !by_receiver &&
      list.narrow(list.positions(idx.by_group, name, CallIndexes::group_key(group)),
                  [this](std::string_view c) { return idx.group_of_function(c) == group; }) == 0) {
    ++counters.unresolved;
    return true;
  }
  if (by_stated_type && !by_receiver && is_php_file &&
      receiver_type.find(kClassUnionSeparator) != std::string_view::npos) {
    return by_union_receiver(CallResolution::receiver);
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
        // A PHP class's ancestors are a line of bases and the interfaces they implement: the nearest method
        // is the one a call runs, as for each member of a union.
        if (is_php_file) return by_union_receiver(CallResolution::inherited);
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
