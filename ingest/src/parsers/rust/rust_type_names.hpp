#pragma once

// Readers shared by the item walk and the function builder: the name-like text of an item, the simple name of
// a type node, and the variants of an enum.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/owned_json.hpp"

namespace vantrel::ingest::rust {

// The text of the node's first child (named or anonymous) of kind `kind`, or nothing when it has none.
std::optional<std::string_view> first_child_text(TSNode node, std::string_view source, TSSymbol kind);

// The simple name a type node names: a type identifier's text, the last segment of a path type, the base name
// of a generic type (without its arguments). Nothing for references, primitives, tuples and other types.
std::optional<std::string_view> rust_type_name(TSNode type, std::string_view source);

struct EnumVariants {
  std::vector<std::string> names;
  // One object per variant: "name", "kind" ("unit", "tuple" or "struct") and, but for units, "fields".
  std::vector<OwnedJson> details;
};

// The variants of an "enum_item", in source order; a variant without a name is left out of both lists.
EnumVariants rust_enum_variants(TSNode enum_item, std::string_view source);

}  // namespace vantrel::ingest::rust
