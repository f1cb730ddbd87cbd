#pragma once

#include <tree_sitter/api.h>

namespace vantrel::ingest::r {

// Every node kind the R walks read, resolved once to the grammar's numeric ids.
#define VANTREL_R_KINDS(X)                                                                                \
  X(argument) X(binary_operator) X(call) X(comment) X(dots) X(function_definition) X(identifier) X(parameter) \
  X(string) X(string_content)

struct RSymbols {
#define VANTREL_R_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_R_KINDS(VANTREL_R_KIND_FIELD)
#undef VANTREL_R_KIND_FIELD
  TSFieldId field_arguments = 0, field_body = 0, field_default = 0, field_function = 0, field_lhs = 0,
            field_name = 0, field_operator = 0, field_parameters = 0, field_rhs = 0, field_value = 0;

  // The table of the compiled-in R grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const RSymbols& get();
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return !ts_node_is_null(node) && ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::r
