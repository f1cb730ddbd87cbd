#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "vault/vault_build.hpp"

// Declared property types of a node label: front matter gives each value whatever kind its YAML happened to
// read as, and a vault may fix the kind per label. Retyping never fails and never drops a value.
namespace vantrel::ingest::vault {

// Converts, in place, every value of `row` whose column has a declared type and can be read as that type; a
// value that cannot stays as written and adds one warning naming `source`. Null stays null. The row keeps its
// length and column order.
void apply_declared_types(std::vector<tessel::datatypes::Value>& row, const std::vector<std::string>& columns,
                          const std::map<std::string, std::string>& declared, std::string_view label,
                          std::string_view source, VaultBuildReport& report);

}  // namespace vantrel::ingest::vault
