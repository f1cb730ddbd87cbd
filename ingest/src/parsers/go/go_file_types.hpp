#pragma once

#include "hashing/flat_hash.hpp"
#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::ingest::go {

// What one file declares at its top level that tells the type of a value in its function bodies. A call site
// can name its receiver's type only from these facts: the parser sees one file, never the rest of its package.
// Names are views of the file's source, which outlives these facts.
struct GoFileTypes {
  // Every type the file declares (structs, interfaces, defined types and aliases).
  hashing::FlatHashSet<std::string_view> type_names;
  // A package-level function's declared result types in order; an empty text where a result has no named type.
  hashing::FlatHashMap<std::string_view, std::vector<std::string>> results;
  // The same for the file's methods, keyed by (receiver type, method name).
  hashing::FlatHashMap<std::pair<std::string_view, std::string_view>, std::vector<std::string>> method_results;
  // Every method the file declares, as (receiver type, method name), with results or without.
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> methods;
  // A struct's fields (an embedded field under its type's name) with their named types.
  hashing::FlatHashMap<std::string_view, hashing::FlatHashMap<std::string_view, std::string>> fields;
  // Package-level variables whose type the declaration states.
  hashing::FlatHashMap<std::string_view, std::string> variables;
};

GoFileTypes go_file_types(TSNode root, std::string_view source);

// The named type a type expression denotes, as the resolver compares it: one pointer mark and generic
// arguments dropped, a package qualifier kept ("T", "exec.Cmd"). Slices, maps, channels, function and literal
// struct or interface types name none.
std::optional<std::string_view> go_type_name(TSNode type, std::string_view source);

}  // namespace vantrel::ingest::go
