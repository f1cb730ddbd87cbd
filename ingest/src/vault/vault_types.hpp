#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "vault/vault_build.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// Declared property types of a node label: front matter gives each value whatever kind its YAML happened to
// read as, and a vault may fix the kind per label. Retyping never fails and never drops a value.
namespace vantrel::ingest::vault {

// Converts, in place, every value of `row` whose column has a declared type and can be read as that type; a
// value that cannot stays as written and adds one warning naming `source`. Null stays null. The row keeps its
// length and column order. Returns the positions of the values that did not fit.
std::vector<std::size_t> apply_declared_types(std::vector<tessel::datatypes::Value>& row, const std::vector<std::string>& columns,
                          const std::map<std::string, std::string>& declared, std::string_view label,
                          std::string_view source, VaultBuildReport& report);

// Node rows whose declared columns were retyped, loaded so that each column keeps the declared kind: a batch
// column holding one value of another kind would otherwise turn every value of the column into text. The values
// that did not fit (`misfits[r]` lists the columns of row r) are left out of the batch and then written onto
// their nodes by a batch per column and kind, so each reaches the graph with the kind it had.
std::expected<void, std::string> add_retyped_nodes(tessel::graph::dir_graph::DirGraph& graph,
                                                   std::vector<std::string> columns,
                                                   std::vector<std::vector<tessel::datatypes::Value>> rows,
                                                   const std::vector<std::vector<std::size_t>>& misfits,
                                                   const std::string& label, const std::string& id_column,
                                                   std::optional<std::string_view> title_column,
                                                   std::string_view conflict);

}  // namespace vantrel::ingest::vault
