#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graph/dir_graph/dir_graph_fwd.hpp"

// The node types a writing statement may change. A server that lets an agent write to a shared graph hands
// the scope in with the statement; every write clause asks here before it changes a node or a relationship.
// A node may be written when its primary type is in the scope, a relationship when at least one of its two
// endpoint types is. Types compare as exact texts: no case folding, no alias resolution. No scope allows
// every write; an empty scope allows none. The scope travels with the statement, never with the graph, so no
// other statement or reader can see it.
namespace tessel::graph::dir_graph {

using WriteScope = hashing::FlatHashSet<std::string>;

// The live node's primary type name; the empty text for an index that names no live node.
std::string node_type_name_of(const DirGraph& graph, std::uint32_t node);

// The scope's names sorted by their bytes and joined with ", ".
std::string write_scope_listing(const WriteScope& scope);

// Each answers the refusal text, or none when the write is allowed.
std::optional<std::string> check_node_type_write_scope(const std::optional<WriteScope>& scope,
                                                       std::string_view node_type);
std::optional<std::string> check_node_write_scope(const DirGraph& graph, const std::optional<WriteScope>& scope,
                                                  std::uint32_t node);
std::optional<std::string> check_relationship_write_scope(const DirGraph& graph, const std::optional<WriteScope>& scope,
                                                          std::string_view connection_type, std::uint32_t source,
                                                          std::uint32_t target);
// For a schema statement on a relationship type as a whole: the type passes when one of the node types its
// relationships have been seen to start or end at is in the scope; a type never seen has no endpoint type.
std::optional<std::string> check_relationship_type_write_scope(const DirGraph& graph,
                                                               const std::optional<WriteScope>& scope,
                                                               std::string_view connection_type);
// For a call that changes the graph's setup as a whole (change capture, index builds) rather than elements of
// one node type: refused under any scope.
std::optional<std::string> check_graph_wide_write_scope(const std::optional<WriteScope>& scope,
                                                        std::string_view procedure);
// For a relationship that already exists: its stored type with the given endpoints. A relationship that no
// longer exists is checked under the empty type name.
std::optional<std::string> check_edge_write_scope(const DirGraph& graph, const std::optional<WriteScope>& scope,
                                                  std::uint32_t edge, std::uint32_t source, std::uint32_t target);

}  // namespace tessel::graph::dir_graph
