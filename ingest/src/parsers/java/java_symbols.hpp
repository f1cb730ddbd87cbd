#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <vector>

namespace vantrel::ingest::java {

// Every node kind the Java walks read, resolved once to the grammar's numeric ids.
#define VANTREL_JAVA_KINDS(X)                                                                                  \
  X(annotation) X(array_type) X(block) X(block_comment) X(boolean_type) X(class_body) X(class_declaration)     \
  X(compact_constructor_declaration) X(constructor_body) X(constructor_declaration) X(dimensions) X(enum_body) \
  X(enum_body_declarations) X(enum_constant) X(enum_declaration) X(extends_interfaces) X(field_access) X(field_declaration) \
  X(floating_point_type) X(formal_parameter) X(formal_parameters) X(generic_type) X(identifier)                \
  X(import_declaration) X(integral_type) X(interface_body) X(interface_declaration) X(line_comment)            \
  X(marker_annotation) X(method_declaration) X(method_invocation) X(modifiers) X(object_creation_expression)   \
  X(package_declaration) X(record_declaration) X(scoped_identifier) X(scoped_type_identifier)                  \
  X(spread_parameter) X(super_interfaces) X(superclass) X(type_identifier) X(type_list) X(variable_declarator) \
  X(void_type) X(local_variable_declaration) X(enhanced_for_statement) X(resource) X(catch_formal_parameter)       \
  X(lambda_expression) X(inferred_parameters) X(explicit_constructor_invocation) X(string_literal)      \
  X(labeled_statement) X(switch_block_statement_group) X(argument_list)

// The tokens the grammar puts at the ends of a kind's children (in a tree without errors): a one-byte opening
// token first and a closing one last (`(` ... `)`, `{` ... `}`), a token last (a statement's `;`), or neither
// known.
enum class TokenEnds : std::uint8_t { unknown, bracketed, closed };

struct JavaSymbols {
#define VANTREL_JAVA_KIND_FIELD(kind) TSSymbol kind = 0;
  VANTREL_JAVA_KINDS(VANTREL_JAVA_KIND_FIELD)
#undef VANTREL_JAVA_KIND_FIELD
  // The punctuation of an argument list.
  TSSymbol open_parenthesis = 0, comma = 0, close_parenthesis = 0;
  TSFieldId field_arguments = 0, field_constructor = 0, field_field = 0, field_name = 0, field_object = 0,
            field_parameters = 0, field_type = 0, field_value = 0;

  // The table of the compiled-in Java grammar, built on first use and then only read. A grammar of an ABI the
  // runtime cannot read, or one that lacks a kind, is a fault of the build.
  static const JavaSymbols& get();

  // Indexed by kind; read through token_ends.
  std::vector<TokenEnds> token_ends_by_kind;

  TokenEnds token_ends(TSSymbol kind) const {
    return kind < token_ends_by_kind.size() ? token_ends_by_kind[kind] : TokenEnds::unknown;
  }

  // The kinds that name a type where a declaration states one.
  bool is_type_kind(TSSymbol kind) const {
    return kind == void_type || kind == array_type || kind == boolean_type || kind == generic_type ||
           kind == integral_type || kind == type_identifier || kind == floating_point_type ||
           kind == scoped_type_identifier;
  }
};

inline bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

}  // namespace vantrel::ingest::java
