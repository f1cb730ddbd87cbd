/*
 * Turns Rust item nodes into records and appends them to the ParseResult it is given. Functions of
 * traits and impls are reached through for_each_member_function, which also looks into braced
 * macro calls by parsing their bodies again as items. Each such method is stored twice, in the
 * relation of its type and in the flat function list. Text is copied into the records, so they do
 * not depend on the syntax trees, some of which live only during a visit.
 */
#include "parsers/rust/rust_items.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/rust/rust_function_info.hpp"
#include "parsers/rust/rust_item_readers.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/rust/rust_type_names.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::rust {
namespace {

// Limits the value text of a constant and the target text of a type alias. Type annotations of
// constants and fields are kept whole.
constexpr std::size_t kPreviewChars = 100;

// The first argument may also be a type's qualified name, as for fields: `crate::net::Conn` and fd
// give `crate::net::Conn::fd`. The 2 in the reserve is the length of the separator.
std::string qualified(std::string_view module, std::string_view name) {
  std::string joined;
  joined.reserve(module.size() + 2 + name.size());
  joined.append(module).append("::").append(name);
  return joined;
}

std::string type_name_or_unknown(TSNode item, std::string_view source) {
  return std::string(first_child_text(item, source, RustSymbols::get().type_identifier).value_or("unknown"));
}

std::optional<std::string> optional_text(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Rows start at 0 and lines at 1.
std::uint32_t start_line(TSNode node) { return ts_node_start_point(node).row + 1; }
std::uint32_t end_line(TSNode node) { return ts_node_end_point(node).row + 1; }

bool any_contains(std::span<const std::string> texts, std::string_view part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Calls `visit(function, leading)` for every function child of kind `a` or `b` of `list`, with the run of
// attributes and comments before it, and for those of the braced macro calls in it (`cfg_coop! { fn poll_read
// ... }`), nested calls included up to kMaxMacroDepth.
template <typename Visit>
void for_each_function_in(TSNode list, TSSymbol a, TSSymbol b, std::string_view source, std::uint32_t depth,
                          Visit& visit) {
  const RustSymbols& k = RustSymbols::get();
  LeadingRun run;
  for_each_child(list, [&](TSNode member) {
    // Braces and other unnamed tokens are skipped before the run is fed, so they neither join it
    // nor break it.
    if (!ts_node_is_named(member)) return;
    if (is_kind(member, a) || is_kind(member, b)) {
      // The visit has to come before the feed below, which clears the run. The span is valid only
      // during the visit.
      visit(member, run.items());
    } else if (is_kind(member, k.macro_invocation) && depth < kMaxMacroDepth) {
      // The body's tree lives while its functions are visited: their records copy what they keep.
      if (const SyntaxTree body = macro_body_as_items(member, source)) {
        // The inner call starts a run of its own, so attributes written before the macro call are
        // not given to the functions inside it.
        for_each_function_in(ts_tree_root_node(body.get()), a, b, source, depth + 1, visit);
      }
    }
    run.feed(member);
  });
}

// The same for every "declaration_list" child of `item` (the body of an impl or trait).
template <typename Visit>
void for_each_member_function(TSNode item, TSSymbol a, TSSymbol b, std::string_view source, Visit&& visit) {
  const RustSymbols& k = RustSymbols::get();
  for_each_child(item, [&](TSNode list) {
    if (is_kind(list, k.declaration_list)) for_each_function_in(list, a, b, source, 0, visit);
  });
}

// A field declaration of a struct body: the name before ":", its visibility, the first named child after ":"
// as the type.
std::optional<ParsedField> read_field(TSNode declaration, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  ParsedField field;
  field.visibility = "private";
  std::optional<std::string_view> name;
  bool colon_seen = false;
  for_each_child(declaration, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // Names count only before the colon, so an identifier inside the type cannot replace the
    // field's name. `pub(crate) fd: RawFd` gives the name fd, the visibility `pub(crate)` and the
    // type RawFd.
    if (!colon_seen && (kind == k.identifier || kind == k.field_identifier)) {
      name = node_text(child, source);
    } else if (kind == k.visibility_modifier) {
      field.visibility = std::string(visibility_of_modifier(node_text(child, source)));
    } else if (kind == k.colon) {
      // A missing node is one the parser made up to recover from an error. It has no text, so the
      // type is left unset rather than empty.
      colon_seen = true;
    } else if (colon_seen && !field.type && ts_node_is_named(child) && !ts_node_is_missing(child)) {
      field.type = std::string(node_text(child, source));
    }
  });
  if (!name) return std::nullopt;
  field.name = std::string(*name);
  field.line_number = start_line(declaration);
  return field;
}

// The path a trait in an impl header is written with, generic arguments left out.
std::optional<std::string_view> written_trait_path(TSNode type, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  // `From<u8>` is reduced to `From`, while a scoped path such as `fmt::Display` is kept whole.
  if (is_kind(type, k.generic_type)) type = ts_node_child_by_field_id(type, k.field_type);
  if (ts_node_is_null(type)) return std::nullopt;
  if (!is_kind(type, k.type_identifier) && !is_kind(type, k.scoped_type_identifier)) return std::nullopt;
  return node_text(type, source);
}

}  // namespace

// The grammar leaves a macro's arguments as loose tokens, so the text between the braces is parsed
// again as Rust items. The range is given in positions of the whole file, which lets callers read
// the new nodes against the same source. The caller owns the returned tree, and its nodes must not
// be used after the tree is gone. A null tree means there is nothing to visit.
SyntaxTree macro_body_as_items(TSNode macro, std::string_view source) {
  const RustSymbols& k = RustSymbols::get();
  SyntaxTree none;
  const TSNode tokens = first_child_of(macro, k.token_tree);
  const std::uint32_t count = ts_node_is_null(tokens) ? 0 : ts_node_child_count(tokens);
  // With fewer than two children there cannot be both an opening and a closing delimiter.
  if (count < 2) return none;
  const TSNode open = ts_node_child(tokens, 0);
  const TSNode close = ts_node_child(tokens, count - 1);
  // Calls written with parentheses or square brackets are turned down here.
  if (node_text(open, source) != "{" || node_text(close, source) != "}") return none;
  const TSRange body{ts_node_end_point(open), ts_node_start_point(close), ts_node_end_byte(open),
                     ts_node_start_byte(close)};
  SyntaxTree tree = parse_range_with_thread_parser(Grammar::Rust, source, body);
  if (!tree) return none;
  const TSNode root = ts_tree_root_node(tree.get());
  // One syntax error rejects the whole body, so a macro with a syntax of its own yields no
  // functions rather than doubtful ones.
  if (ts_node_has_error(root) || ts_node_named_child_count(root) == 0) return none;
  return tree;
}

void record_free_function(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result) {
  // Filled by position: not a method, no owner, not in a binding block. A field inserted into
  // RustFunctionContext, or moved there, shifts these values, as it does in record_trait and
  // record_impl.
  const RustFunctionContext context{scope.module,  scope.file_path, false,          std::nullopt,
                                    false,         scope.in_test,   scope.field_types};
  result.functions.push_back(rust_function_info(item, scope.source, context, leading));
}

void record_struct(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result) {
  const RustSymbols& k = RustSymbols::get();
  const std::vector<std::string> attributes = rust_attributes(leading, scope.source);
  // The bracket is left open so that both `#[pyclass]` and `#[pyclass(name = "X")]` match.
  const bool is_pyclass = any_contains(attributes, "#[pyclass");

  ParsedClass record;
  record.name = type_name_or_unknown(item, scope.source);
  record.qualified_name = qualified(scope.module, record.name);
  record.kind = "struct";
  record.visibility = std::string(rust_visibility(item, scope.source));
  // A class exposed to Python counts as visible there even without `pub`; a visibility written in
  // the source is kept.
  if (is_pyclass && record.visibility == "private") record.visibility = "pub(py)";
  record.file_path = std::string(scope.file_path);
  record.line_number = start_line(item);
  record.end_line = end_line(item);
  record.docstring = rust_doc_comment(leading, scope.source);
  record.type_parameters = optional_text(child_text_unbracketed(item, scope.source, "type_parameters"));
  record.extra.set_flag("is_pyclass", is_pyclass);
  if (is_pyclass) {
    if (auto name = py_name_from_attributes(attributes, "#[pyclass")) {
      record.extra.set_text("py_name", std::move(*name));
    }
  }

  // Fields are gathered before the struct's record is moved into the result, because each copies
  // the record's qualified name and file path.
  std::vector<ParsedField> fields;
  for_each_child(item, [&](TSNode list) {
    // Only a braced body has this list. A tuple struct such as `struct P(u8, u8);` or a unit
    // struct is recorded without fields.
    if (!is_kind(list, k.field_declaration_list)) return;
    for_each_child(list, [&](TSNode declaration) {
      if (!is_kind(declaration, k.field_declaration)) return;
      std::optional<ParsedField> field = read_field(declaration, scope.source);
      if (!field) return;
      field->qualified_name = qualified(record.qualified_name, field->name);
      field->owner = record.qualified_name;
      field->file_path = record.file_path;
      fields.push_back(std::move(*field));
    });
  });
  result.classes.push_back(std::move(record));
  for (ParsedField& field : fields) result.fields.push_back(std::move(field));
}

void record_enum(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result) {
  EnumVariants variants = rust_enum_variants(item, scope.source);
  ParsedEnum record;
  record.name = type_name_or_unknown(item, scope.source);
  record.qualified_name = qualified(scope.module, record.name);
  record.visibility = std::string(rust_visibility(item, scope.source));
  record.file_path = std::string(scope.file_path);
  record.variants = std::move(variants.names);
  record.docstring = rust_doc_comment(leading, scope.source);
  // The details are left unset, not stored as an empty list, when there are none.
  if (!variants.details.empty()) record.variant_details = std::move(variants.details);
  record.line_number = start_line(item);
  record.end_line = end_line(item);
  result.enums.push_back(std::move(record));
}

void record_trait(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result) {
  const RustSymbols& k = RustSymbols::get();
  ParsedInterface record;
  record.name = type_name_or_unknown(item, scope.source);
  record.qualified_name = qualified(scope.module, record.name);
  record.kind = "trait";
  record.visibility = std::string(rust_visibility(item, scope.source));
  record.file_path = std::string(scope.file_path);
  record.docstring = rust_doc_comment(leading, scope.source);
  record.type_parameters = optional_text(child_text_unbracketed(item, scope.source, "type_parameters"));
  record.line_number = start_line(item);
  record.end_line = end_line(item);

  TypeRelation relation;
  // A trait's own relation carries its qualified name, whereas record_impl stores the simple name
  // read from the impl header.
  relation.type_name = record.qualified_name;
  relation.kind = "inherent";
  // A copy is needed: the context below holds only a view of the name, and the record it comes
  // from is moved away on the next line.
  const std::string owner = record.name;
  result.interfaces.push_back(std::move(record));
  const RustFunctionContext context{scope.module, scope.file_path, true, owner, false, scope.in_test, scope.field_types};
  // Both kinds are visited, so methods that are only declared and methods with a default body are
  // recorded alike.
  for_each_member_function(item, k.function_signature_item, k.function_item, scope.source,
                           [&](TSNode member, std::span<const TSNode> run) {
                             ParsedFunction method = rust_function_info(member, scope.source, context, run);
                             // The copy has to come before the move in the next line, which would
                             // otherwise leave an emptied record for the relation.
                             relation.methods.push_back(method);
                             result.functions.push_back(std::move(method));
                           });
  // A trait without methods gets no relation; its interface record was already added above.
  if (!relation.methods.empty()) result.type_relations.push_back(std::move(relation));
}

// Splits the header at `for`, settles the type and relation from the two halves, then records the
// methods under that type. `impl<T> fmt::Display for Wrapper<T>` has `fmt::Display` in front and
// `Wrapper<T>` behind, which gives an "implements" relation from Wrapper to `fmt::Display`. `impl
// Conn` has only a front, so the relation is "inherent" and names Conn.
void record_impl(TSNode item, std::span<const TSNode> leading, const ItemScope& scope, ParseResult& result) {
  const RustSymbols& k = RustSymbols::get();
  const bool in_pymethods = any_contains(rust_attributes(leading, scope.source), "#[pymethods]");

  // The types the header names: before "for" (the trait, or the type of an inherent impl) and after it.
  std::vector<TSNode> front;
  std::vector<TSNode> back;
  bool for_seen = false;
  for_each_child(item, [&](TSNode child) {
    if (is_kind(child, k.for_keyword)) {
      for_seen = true;
      return;
    }
    // Type parameters, the where clause and the body are passed over, and so are types of other
    // kinds, such as references and tuples. That is why back can be empty although `for` was seen.
    if (!is_kind(child, k.generic_type) && !is_kind(child, k.scoped_type_identifier) &&
        !is_kind(child, k.type_identifier)) {
      return;
    }
    if (for_seen) {
      back.push_back(child);
    } else {
      front.push_back(child);
    }
  });
  // With no named type in front, the whole impl is left out, methods included.
  if (front.empty()) return;

  TypeRelation relation;
  std::optional<std::string_view> type_name;
  if (for_seen && !back.empty()) {
    type_name = rust_type_name(back.front(), scope.source);
    // Returning before any method is visited keeps the result free of methods whose relation was
    // never stored.
    if (!type_name) return;
    // Written as in the header; the parser settles the form once the file's use bindings are known.
    if (const auto trait = written_trait_path(front.front(), scope.source)) {
      relation.kind = "implements";
      relation.target = std::string(*trait);
    } else {
      relation.kind = "inherent";
    }
  } else {
    // An inherent impl, or a trait impl for a type that has no simple name (a reference, tuple or function
    // type): the relation stays on the first named type.
    type_name = rust_type_name(front.front(), scope.source);
    relation.kind = "inherent";
  }
  if (!type_name) return;
  relation.type_name = std::string(*type_name);

  const RustFunctionContext context{scope.module,  scope.file_path, true,          *type_name,
                                    in_pymethods,  scope.in_test,   scope.field_types};
  // The same kind is given twice because an impl is searched for just one, functions with a body.
  for_each_member_function(item, k.function_item, k.function_item, scope.source,
                           [&](TSNode member, std::span<const TSNode> run) {
    ParsedFunction method = rust_function_info(member, scope.source, context, run);
    relation.methods.push_back(method);
    result.functions.push_back(std::move(method));
  });
  // Stored even without methods, unlike in record_trait: an empty `impl Marker for Conn {}` still
  // says that Conn implements Marker.
  result.type_relations.push_back(std::move(relation));
}

void record_constant(TSNode item, const ItemScope& scope, ParseResult& result) {
  const RustSymbols& k = RustSymbols::get();
  const std::optional<std::string_view> name = first_child_text(item, scope.source, k.identifier);
  // An item without a readable name is dropped here, whereas structs, enums and traits are kept as
  // "unknown".
  if (!name) return;
  ParsedConstant record;
  record.name = std::string(*name);
  record.qualified_name = qualified(scope.module, record.name);
  record.kind = is_kind(item, k.static_item) ? "static" : "constant";
  record.visibility = std::string(rust_visibility(item, scope.source));
  record.file_path = std::string(scope.file_path);
  record.line_number = start_line(item);
  // The two flags mark how far the scan has come. In `static mut N: u32 = 1 + 2;` the `mut` comes
  // before the colon and is ignored, u32 becomes the type and `1 + 2` the preview.
  bool colon_seen = false;
  bool equals_seen = false;
  for_each_child(item, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.colon) {
      colon_seen = true;
    } else if (kind == k.equals) {
      equals_seen = true;
    } else if (ts_node_is_named(child)) {
      // Tested before colon_seen so that, in an item with no type between the colon and `=`, the
      // value is not taken for the type.
      if (equals_seen) {
        record.value_preview = std::string(utf8_first_chars(node_text(child, scope.source), kPreviewChars));
        return false;
      }
      if (colon_seen) {
        record.type_annotation = std::string(node_text(child, scope.source));
        // Cleared so that the first named node after the colon stays the type, even if others
        // follow before the `=`.
        colon_seen = false;
      }
    }
    return true;
  });
  result.constants.push_back(std::move(record));
}

// An alias is stored among the constants and told apart by its kind. Its target goes into
// type_annotation, cut to the preview length, and value_preview is not set.
void record_type_alias(TSNode item, const ItemScope& scope, ParseResult& result) {
  const RustSymbols& k = RustSymbols::get();
  const std::optional<std::string_view> name = first_child_text(item, scope.source, k.type_identifier);
  if (!name) return;
  ParsedConstant record;
  record.name = std::string(*name);
  record.qualified_name = qualified(scope.module, record.name);
  record.kind = "type_alias";
  record.visibility = std::string(rust_visibility(item, scope.source));
  record.file_path = std::string(scope.file_path);
  record.line_number = start_line(item);
  bool equals_seen = false;
  for_each_child(item, [&](TSNode child) {
    if (is_kind(child, k.equals)) {
      // Waiting for `=` passes over the alias's own name and type parameters: `type Map<T> =
      // HashMap<String, T>;` records `HashMap<String, T>`. An associated type without `=` keeps no
      // target.
      equals_seen = true;
    } else if (equals_seen && ts_node_is_named(child)) {
      record.type_annotation = std::string(utf8_first_chars(node_text(child, scope.source), kPreviewChars));
      return false;
    }
    return true;
  });
  result.constants.push_back(std::move(record));
}

}  // namespace vantrel::ingest::rust
