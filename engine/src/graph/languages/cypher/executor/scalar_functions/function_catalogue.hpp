#pragma once

#include <span>
#include <string_view>

// What the engine tells users about the functions a statement may call: one entry per function, its other
// spellings listed as aliases. The entries describe exactly the names the function library (library.hpp)
// answers, plus the aggregates that projections compute; the catalogue tests hold the two together.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

struct FunctionCatalogueEntry {
  std::string_view name;                     // in the case users write it, e.g. "toUpper"
  std::span<const std::string_view> aliases;  // other names of the same function, possibly none
  std::string_view category;                 // "string", "numeric", "temporal", "graph", "collection",
                                             // "spatial", "utility" or "aggregate"
  std::string_view description;
  std::string_view signature;
};

// Every entry, grouped by category; SHOW FUNCTIONS sorts them itself.
std::span<const FunctionCatalogueEntry> function_catalogue() noexcept;

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
