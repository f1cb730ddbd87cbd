#pragma once

#include "hashing/flat_hash.hpp"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/rust_workspace/rust_workspace.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::type_edges {

// A type that a relation names but no parsed file defines; becomes a node marked external.
struct ExternalStub {
  std::string qualified_name;
  std::string name;  // as the relation wrote it

  friend bool operator==(const ExternalStub&, const ExternalStub&) = default;
};

using NamePair = std::pair<std::string, std::string>;

// The resolved type relations: (type, interface), (child, parent) and (owner, method) pairs in relation
// order, and the stubs of undefined interface-side and class-side names sorted by qualified name.
struct TypeEdges {
  std::vector<NamePair> implements;
  std::vector<NamePair> extends;
  std::vector<NamePair> has_method;
  std::vector<ExternalStub> interface_stubs;
  std::vector<ExternalStub> class_stubs;
};

// Short type name to qualified name; a later type with the same short name wins.
using TypeNameMap = hashing::FlatHashMap<std::string, std::string>;

// The map the loader hands to build_type_edges: classes, then interfaces, then enums, each in input order.
TypeNameMap type_name_map(std::span<const ParsedClass> classes, std::span<const ParsedInterface> interfaces,
                          std::span<const ParsedEnum> enums);

// Resolves every "implements", "extends" and "inherent" relation. Adds to `names` an entry for every written
// interface-side target that is not an interface's short name, so that later relations and method owners see
// it. A trait written through the name of a crate of `crates` (null when none is known) that the impl's crate
// depends on is that crate's trait. Never fails.
TypeEdges build_type_edges(std::span<const TypeRelation> type_relations, std::span<const ParsedFile> files,
                           std::span<const ParsedClass> classes, std::span<const ParsedInterface> interfaces,
                           TypeNameMap& names, const rust_workspace::RustWorkspace* crates);

// The text before the last "." of a qualified name, else before its last "::"; "" without one or when the
// separator starts the name.
std::string_view module_prefix(std::string_view qualified_name);

// The qualified name of the type owning a method: the method's qualifier, through `names` when the
// qualifier's last piece is a known short name.
std::string method_owner(std::string_view method, const TypeNameMap& names);

}  // namespace vantrel::ingest::type_edges
