#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::swift {

// Every node kind the Swift walk reads, resolved once to the grammar's numeric ids.
#define VANTREL_SWIFT_KINDS(X)                                                                                 \
  X(call_expression) X(call_suffix) X(class_declaration) X(computed_property) X(deinit_declaration) X(function_body)          \
  X(function_declaration) X(identifier) X(import_declaration) X(init_declaration) X(modifiers)                 \
  X(navigation_expression) X(protocol_declaration) X(protocol_function_declaration) X(subscript_declaration)    \
  X(user_type) X(value_arguments) X(visibility_modifier)

struct SwiftSymbols {
#define VANTREL_SWIFT_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_SWIFT_KINDS(VANTREL_SWIFT_KIND_FIELD)
#undef VANTREL_SWIFT_KIND_FIELD
  TSFieldId field_body = 0, field_declaration_kind = 0, field_name = 0, field_return_type = 0, field_target = 0,
            field_type = 0, field_value = 0;

  // The table of the compiled-in Swift grammar, built on first use and then only read. A grammar that lacks a
  // kind is a fault of the build.
  static const SwiftSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::swift
