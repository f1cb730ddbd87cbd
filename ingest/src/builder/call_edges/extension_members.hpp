#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/candidate_selection.hpp"

namespace vantrel::ingest::call_edges {

// The methods a call on a value of a stated type reaches when that type owns none of the name: those that
// declarations outside the type add to it, or that the types implementing it define. Each step keeps the
// candidates of `name` in `list` that one kind of declaration adds and returns how many it kept (0: the list
// is unchanged); `top` is the name's top-level candidate list and `scratch` holds the positions the selection
// may view until the end of the site.

// A Dart extension adds methods to a type it does not own (`extension on String`, under the extension's
// name): the methods every extension of the tree owns, and no other type's (`Set.addAll` is no project
// class's `addAll`).
std::size_t narrow_to_extension_types(Selection& list, std::string_view name, const CallIndexes& idx,
                                      std::vector<std::uint32_t>& scratch);

// A C# extension method (`static string GetHtmlName(this Type type)`) is called as if the receiver's type
// defined it: the extension methods whose `this` parameter takes a value of `type`.
std::size_t narrow_to_receiver_extensions(Selection& list, std::span<const std::string_view> top,
                                          std::string_view type, const CallIndexes& idx,
                                          std::vector<std::uint32_t>& scratch);

// A Swift library type (`String`) has the methods the tree's extensions of the standard-library protocols it
// conforms to add (`extension StringProtocol`). A type of the tree's own that bears a protocol's name is no
// extension and is not reached.
std::size_t narrow_to_library_protocol_extensions(Selection& list, std::string_view name, std::string_view type,
                                                  const CallIndexes& idx, std::vector<std::uint32_t>& scratch);

// A C# value of an interface or abstract type (`type`, a simple name) whose own methods of the name are all
// declarations runs what a type implementing it defines: those definitions, where the tree holds any and they
// are one type's; where several types define it, none is kept (the call reaches the declaration).
std::size_t narrow_to_implementations(Selection& list, std::span<const std::string_view> top, std::string_view type,
                                      const CallIndexes& idx, std::vector<std::uint32_t>& scratch);

}  // namespace vantrel::ingest::call_edges
