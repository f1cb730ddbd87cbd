/*
 * Narrows a call's candidates to methods that come from outside the receiver's own type. Each
 * function gathers the positions of matching candidates in the scratch buffer, then passes them to
 * Selection::narrow with a predicate that judges a candidate by its name. The buffer is cleared on
 * reuse, so a selection that still views it must be finished with first.
 */
#include "builder/call_edges/extension_members.hpp"

#include <algorithm>
#include <optional>

#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/swift_library_types.hpp"

namespace vantrel::ingest::call_edges {

std::size_t narrow_to_extension_types(Selection& list, std::string_view name, const CallIndexes& idx,
                                      std::vector<std::uint32_t>& scratch) {
  scratch.clear();
  for (const std::string_view extension : idx.extension_types) {
    // Looked up by owner for each extension, so candidates that other types own are not walked.
    const auto positions = CallIndexes::positions(idx.by_owner, name, extension);
    scratch.insert(scratch.end(), positions.begin(), positions.end());
  }
  return list.narrow(union_of(scratch), [&idx](std::string_view c) {
    // A candidate without an owner, such as a free function, cannot be an extension's member.
    const auto o = idx.owner_of(c);
    return o.has_value() && idx.extension_types.contains(*o);
  });
}

std::size_t narrow_to_receiver_extensions(Selection& list, std::span<const std::string_view> top,
                                          std::string_view type, const CallIndexes& idx,
                                          std::vector<std::uint32_t>& scratch) {
  const auto extends_receiver = [&idx, type](std::string_view c) {
    const auto* record = find_in(idx.record_of, c);
    return record != nullptr && extends_type(**record, simple_part(type), idx);
  };
  scratch.clear();
  // Counted by index because the position in the top-level list is what the selection takes.
  for (std::uint32_t p = 0; p < top.size(); ++p) {
    if (extends_receiver(top[p])) scratch.push_back(p);
  }
  return list.narrow(union_of(scratch), extends_receiver);
}

std::size_t narrow_to_library_protocol_extensions(Selection& list, std::string_view name, std::string_view type,
                                                  const CallIndexes& idx, std::vector<std::uint32_t>& scratch) {
  const std::span<const std::string_view> protocols = swift_library_protocols(type);
  // Leaves before the buffer is cleared, so both the list and the scratch stay as they were.
  if (protocols.empty()) return 0;
  scratch.clear();
  for (const std::string_view protocol : protocols) {
    const auto positions = CallIndexes::positions(idx.by_owner_short, name, protocol);
    scratch.insert(scratch.end(), positions.begin(), positions.end());
  }
  return list.narrow(union_of(scratch), [&idx, protocols](std::string_view c) {
    const auto short_owner = idx.owner_short_of(c);
    const auto owner = idx.owner_of(c);
    // The short name alone would also fit a type of the tree that is merely named like the
    // protocol; the test on the full owner tells the two apart.
    return short_owner.has_value() && owner.has_value() && idx.extension_types.contains(*owner) &&
           std::find(protocols.begin(), protocols.end(), *short_owner) != protocols.end();
  });
}

std::size_t narrow_to_implementations(Selection& list, std::span<const std::string_view> top, std::string_view type,
                                      const CallIndexes& idx, std::vector<std::uint32_t>& scratch) {
  const auto is_declared = [&idx](std::string_view c) {
    const auto* record = find_in(idx.record_of, c);
    return record != nullptr && (*record)->is_declaration;
  };
  // Turns true at the first candidate the type itself owns, with or without a body; only together
  // with a false `defined` does it mean that all of them are declarations.
  bool declared_only = false;
  bool defined = false;
  for (const std::string_view c : top) {
    const auto short_owner = idx.owner_short_of(c);
    if (!short_owner.has_value() || *short_owner != type) continue;
    declared_only = true;
    defined = defined || !is_declared(c);
  }
  // One declared and one defined overload on the type set both flags and give 0, since the type
  // has a definition of its own.
  if (!declared_only || defined) return 0;
  const auto implements_type = [&idx, &is_declared, type](std::string_view c) {
    const auto short_owner = idx.owner_short_of(c);
    const auto* ancestors = !short_owner.has_value() ? nullptr : find_in(idx.ancestors, *short_owner);
    // A descendant that only redeclares the method is no implementer, so an abstract class in
    // between does not count.
    return ancestors != nullptr && ancestors->contains(type) && !is_declared(c);
  };
  scratch.clear();
  std::optional<std::string_view> implementer;
  bool several = false;
  for (std::uint32_t p = 0; p < top.size(); ++p) {
    if (!implements_type(top[p])) continue;
    scratch.push_back(p);
    const auto owner = idx.owner_of(top[p]);
    // Full owners are compared, so two overloads in one class remain one implementer, while two
    // classes that share a simple name but differ in full owner count as several. With IStore.Get
    // declared at position 0 and FileStore.Get defined at 1 and 2, the scratch holds 1 and 2 and
    // both are offered; a MemoryStore.Get at 3 would make the result 0.
    several = several || (implementer.has_value() && owner.has_value() && *owner != *implementer);
    if (!implementer.has_value()) implementer = owner;
  }
  // Where several types implement it, which one runs is the value's to say: the call reaches the declaration.
  if (several) return 0;
  return list.narrow(union_of(scratch), implements_type);
}

}  // namespace vantrel::ingest::call_edges
