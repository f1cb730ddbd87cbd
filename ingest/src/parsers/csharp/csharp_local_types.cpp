/*
 * Reads from C# syntax alone which type the text states for a name or value. CSharpLocalTypes::add
 * takes one node at a time, picks the reader for its kind and passes the result to bind, which
 * merges it into one map of names. Empty text means that no type is known, yet the name still
 * counts as bound. CSharpLocalTypes keeps a reference to its CSharpTypeParameters, whose sets hold
 * views into the source, so both must outlive it. Names listed in an implicitly typed array must
 * be added before that array, because its type is read from the map.
 */
#include "parsers/csharp/csharp_local_types.hpp"

#include "parsers/csharp/csharp_readers.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::csharp {

// Climbs from the member itself to the root, so the type parameters of a generic method and of
// each type around it end up in the same two sets.
CSharpTypeParameters::CSharpTypeParameters(const CSharpSymbols& k, TSNode member, std::string_view source) {
  for (TSNode scope = member; !ts_node_is_null(scope); scope = ts_node_parent(scope)) {
    const TSNode list = first_child_of(scope, k.type_parameter_list);
    if (ts_node_is_null(list)) continue;
    for_each_named_child(list, [&](TSNode parameter) {
      if (!is_kind(parameter, k.type_parameter)) return;
      const TSNode name = ts_node_child_by_field_id(parameter, k.field_name);
      if (!ts_node_is_null(name)) names_.insert(node_text(name, source));
    });
    // The `where` clauses are children of the declaration, beside the parameter list. In `where T
    // : IShape` the first named child is `T`, the name being limited.
    for_each_named_child(scope, [&](TSNode clause) {
      if (std::string_view(ts_node_type(clause)) != "type_parameter_constraints_clause") return;
      const TSNode target = ts_node_named_child(clause, 0);
      if (!ts_node_is_null(target) && is_kind(target, k.identifier)) constrained_.insert(node_text(target, source));
    });
  }
}

std::string csharp_declared_argument_type(const CSharpSymbols& k, TSNode type, std::string_view source,
                                          const CSharpTypeParameters& type_parameters) {
  if (ts_node_is_null(type)) return {};
  // An unconstrained `T` gets its marker here, because csharp_stated_type would return empty for
  // it. A constrained one falls through and does come back empty. `T?` is no plain identifier, so
  // it gives empty as well.
  if (is_kind(type, k.identifier)) {
    const std::string_view text = node_text(type, source);
    if (type_parameters.contains(text) && !type_parameters.constrained(text)) return std::string(kTypeParameterValue);
  }
  if (std::string_view(ts_node_type(type)) == "array_type") {
    std::string element =
        csharp_stated_type(k, ts_node_child_by_field_id(type, k.field_type), source, type_parameters);
    // An element without a stated type, as in `T[]` or `int[][]`, keeps the result empty instead
    // of leaving a bare `[]`.
    return element.empty() ? element : element.append("[]");
  }
  return csharp_stated_type(k, type, source, type_parameters);
}

// Empty text passes this test, so a caller that needs a known type has to check for empty too, as
// element_array_type does.
bool names_receiver_type(std::string_view type) { return type != kTypeParameterValue && !type.ends_with("[]"); }

std::string csharp_stated_type(const CSharpSymbols& k, TSNode type, std::string_view source,
                               const CSharpTypeParameters& type_parameters) {
  if (ts_node_is_null(type)) return {};
  if (is_kind(type, k.nullable_type)) {
    return csharp_stated_type(k, ts_node_child_by_field_id(type, k.field_type), source, type_parameters);
  }
  if (is_kind(type, k.predefined_type)) return std::string(node_text(type, source));
  if (!is_kind(type, k.identifier) && !is_kind(type, k.generic_name) && !is_kind(type, k.qualified_name)) return {};
  const std::string_view text = node_text(type, source);
  // These words count only as a whole plain identifier. A generic or qualified name cannot be a
  // type parameter, so it goes straight to its simple name.
  if (is_kind(type, k.identifier) && (text == "var" || text == "dynamic" || type_parameters.contains(text))) return {};
  return generic_simple_name(text);
}

std::string csharp_library_value_type(const CSharpSymbols& k, TSNode value, std::string_view source) {
  if (ts_node_is_null(value)) return {};
  const bool called = is_kind(value, k.invocation_expression);
  if (called && ts_node_child_count(value) == 0) return {};
  // The first child of a call is what is called, so `TimeSpan.FromSeconds(1)` and `TimeSpan.Zero`
  // are both examined as a member access from here on.
  const TSNode access = called ? ts_node_child(value, 0) : value;
  if (!is_kind(access, k.member_access_expression)) return {};
  const TSNode owner = ts_node_child_by_field_id(access, k.field_expression);
  const TSNode member = ts_node_child_by_field_id(access, k.field_name);
  // The owner is matched by its text and must be a single identifier: `System.TimeSpan.Zero` gives
  // empty.
  if (ts_node_is_null(owner) || ts_node_is_null(member) || !is_kind(owner, k.identifier) ||
      node_text(owner, source) != "TimeSpan") {
    return {};
  }
  const std::string_view name = node_text(member, source);
  // Its other static fields count ticks (`TicksPerSecond` is a long), its other methods compare or try.
  const bool gives = called ? name.starts_with("From") || name == "Parse" || name == "ParseExact"
                            : name == "Zero" || name == "MaxValue" || name == "MinValue";
  return gives ? std::string("TimeSpan") : std::string();
}

std::string csharp_value_type(const CSharpSymbols& k, TSNode value, std::string_view source,
                              const CSharpTypeParameters& type_parameters) {
  if (ts_node_is_null(value)) return {};
  if (is_kind(value, k.object_creation_expression) || is_kind(value, k.cast_expression)) {
    return csharp_stated_type(k, ts_node_child_by_field_id(value, k.field_type), source, type_parameters);
  }
  // An `as` expression holds its type as the right operand, not in a type field: `x as Reader`
  // gives `Reader`.
  if (is_kind(value, k.as_expression)) {
    return csharp_stated_type(k, ts_node_child_by_field_id(value, k.field_right), source, type_parameters);
  }
  return csharp_library_value_type(k, value, source);
}

// Gives empty both for a name never bound and for one bound without a type; binds tells them
// apart. The view points into the map's own string, so copy it if it must survive a later add.
std::string_view CSharpLocalTypes::type_of(std::string_view name) const {
  const auto found = types_.find(std::string(name));
  return found == types_.end() ? std::string_view() : std::string_view(found->second);
}

// A conflict is final: `int x` in one block and `string x` in another clear the entry, and a third
// `int x` differs from the empty text and leaves it empty. Comparing `type` after the move relies
// on try_emplace not consuming it when the key is already there.
void CSharpLocalTypes::bind(std::string_view name, std::string type) {
  const auto [at, fresh] = types_.try_emplace(std::string(name), std::move(type));
  if (!fresh && at->second != type) at->second.clear();
}

std::string CSharpLocalTypes::element_array_type(const CSharpSymbols& k, TSNode creation,
                                                 std::string_view source) const {
  const TSNode initializer = ts_node_named_child(creation, 0);
  if (ts_node_is_null(initializer)) return {};
  std::string element;
  bool agreed = true;
  bool any = false;
  for_each_named_child(initializer, [&](TSNode value) {
    const std::string_view type = is_kind(value, k.identifier) ? type_of(node_text(value, source)) : std::string_view{};
    // The first element has nothing to compare with, so `any` switches the comparison off for it;
    // later ones must equal it. With `a` and `b` both bound to `Policy` the result is `Policy[]`,
    // while `new[] { a, 3 }` gives empty because a literal has no bound type.
    agreed = agreed && names_receiver_type(type) && !type.empty() && (!any || type == element);
    if (!any) element = std::string(type);
    any = true;
  });
  return agreed && any ? element.append("[]") : std::string();
}

void CSharpLocalTypes::add(const CSharpSymbols& k, TSNode node, std::string_view source) {
  const TSSymbol kind = ts_node_symbol(node);
  const auto bind_named = [&](TSNode holder, std::string type) {
    const TSNode name = ts_node_child_by_field_id(holder, k.field_name);
    if (!ts_node_is_null(name) && is_kind(name, k.identifier)) bind(node_text(name, source), std::move(type));
  };
  if (kind == k.variable_declaration) {
    const TSNode type_node = ts_node_child_by_field_id(node, k.field_type);
    const std::string type = csharp_declared_argument_type(k, type_node, source, type_parameters_);
    // The null test must come first, since the other two read the node. `var` is recognised both
    // as a node kind of its own and as plain text.
    const bool implicit = ts_node_is_null(type_node) || std::string_view(ts_node_type(type_node)) == "implicit_type" ||
                          node_text(type_node, source) == "var";
    for_each_named_child(node, [&](TSNode declarator) {
      if (!is_kind(declarator, k.variable_declarator)) return;
      if (!implicit) {
        bind_named(declarator, type);
        return;
      }
      // `var x = <value>`: the value is the declarator's last named child after its name.
      const TSNode name = ts_node_child_by_field_id(declarator, k.field_name);
      const std::uint32_t count = ts_node_named_child_count(declarator);
      TSNode value{};
      if (count != 0) value = ts_node_named_child(declarator, count - 1);
      // When the last named child is the name itself there is no initial value. The value is then
      // null, and the name is bound with an empty type.
      if (!ts_node_is_null(value) && !ts_node_is_null(name) && ts_node_eq(value, name)) value = TSNode{};
      const bool implicit_array =
          !ts_node_is_null(value) && std::string_view(ts_node_type(value)) == "implicit_array_creation_expression";
      bind_named(declarator, implicit_array ? element_array_type(k, value, source)
                                            : csharp_value_type(k, value, source, type_parameters_));
    });
  } else if (kind == k.parameter) {
    bind_named(node, csharp_declared_argument_type(k, ts_node_child_by_field_id(node, k.field_type), source,
                                                   type_parameters_));
  } else if (kind == k.catch_declaration || kind == k.declaration_expression || kind == k.declaration_pattern) {
    // These use csharp_stated_type, so unlike a parameter, an `out T[] items` or an `out T item`
    // is bound with an empty type.
    bind_named(node, csharp_stated_type(k, ts_node_child_by_field_id(node, k.field_type), source, type_parameters_));
  } else if (kind == k.foreach_statement) {
    const TSNode left = ts_node_child_by_field_id(node, k.field_left);
    // Only a single loop variable is bound here; a deconstruction such as `(a, b)` is no
    // identifier.
    if (!ts_node_is_null(left) && is_kind(left, k.identifier)) {
      bind(node_text(left, source),
           csharp_stated_type(k, ts_node_child_by_field_id(node, k.field_type), source, type_parameters_));
    }
  } else if (kind == k.implicit_parameter) {
    // `m => m.Name`: a lambda's parameter without a type; the type is the delegate's, which the text leaves out.
    bind(node_text(node, source), "");
  } else if (kind == k.lambda_expression) {
    const TSNode parameters = ts_node_child_by_field_id(node, k.field_parameters);
    // Covers `m => ..`, where the parameter field is the bare name. A bracketed list holds
    // parameter nodes, which are bound when they are added themselves.
    if (!ts_node_is_null(parameters) && is_kind(parameters, k.identifier)) bind(node_text(parameters, source), "");
  }
}

}  // namespace vantrel::ingest::csharp
