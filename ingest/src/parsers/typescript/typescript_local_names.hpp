#pragma once

// The names a function binds itself (parameters, variables, destructured names, loop and catch variables) and
// the type its source states for each, so that a call through such a name is not taken for a call of a
// same-named function elsewhere, and a call on it can be checked against the type's methods.

#include <tree_sitter/api.h>

#include "hashing/flat_hash.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// Parameter name -> the simple type name a definition's JSDoc block states for it (`@param {Command} cmd`).
using DocumentedTypes = std::vector<std::pair<std::string, std::string>>;

// Local name -> the type its bindings state, as a simple type name ("" when one binding states none, or two
// state different ones: nothing is then known).
class LocalNames {
 public:
  // The type names that stand for a type parameter of the function or of an enclosing declaration: a value of
  // such a type has no type the source names.
  explicit LocalNames(hashing::FlatHashSet<std::string> type_parameters) : type_parameters_(std::move(type_parameters)) {}

  // Adds the names a parameter list, a declarator, a loop head or a catch clause binds. A parameter whose
  // list states no type takes the one its definition's documentation states, if any.
  void add_parameters(TSNode formal_parameters, const TsContext& context, const DocumentedTypes& documented = {});
  // A declarator's value that is a call takes the type its callee states it returns when `this_is_the_class`
  // allows `this.m()` to name the class's own method (see `call_result_type`).
  void add_declarator(TSNode declarator, const TsContext& context, bool this_is_the_class = false);
  void add_loop(TSNode for_in_statement, const TsContext& context);
  void add_catch(TSNode catch_clause, const TsContext& context);
  // Adds a name bound to a function that no record stands for (one declared inside a function value the parser
  // does not record): its calls are the enclosing function's, and a call of it reaches no function elsewhere.
  void add_unrecorded_function(std::string_view name) { bind(name, ""); }

  bool contains(std::string_view name) const { return types_.contains(key(name)); }
  // The stated type of a local name; empty when none is known.
  std::string_view type_of(std::string_view name) const;

  // The simple type name a type node states for a value, or none when it states no single named type: type
  // parameters, utility and structural types, `any`, unions of more than one type other than null and undefined.
  std::optional<std::string> stated_type(TSNode type, const TsContext& context) const;

 private:
  // This abseil build hashes its own string_view, not the standard one.
  static absl::string_view key(std::string_view text) { return absl::string_view(text.data(), text.size()); }
  void bind(std::string_view name, std::string_view type);
  void bind_pattern(TSNode pattern, const TsContext& context, std::string_view type);
  std::optional<std::string> annotation_type(TSNode holder, const TsContext& context) const;

  hashing::FlatHashSet<std::string> type_parameters_;
  hashing::FlatHashMap<std::string, std::string> types_;
};

// The type a value expression has by its own form: a literal's built-in type ("string", "Array", "Object",
// "RegExp", "Number") or the class a `new` expression constructs; none otherwise.
std::optional<std::string> value_type(TSNode value, const TsContext& context);

// The type a call's value has by what its callee states it returns: `this.m(...)` (when `this_is_the_class`) a
// method of the class being read, `f(...)` a function the file declares at top level; none otherwise.
std::optional<std::string> call_result_type(TSNode value, const TsContext& context, bool this_is_the_class);

// The parameter types the JSDoc block before `definition` (or before the declaration, property or assignment
// that binds it) states, each as a simple type name. A tag whose type names no single type (`{*}`,
// `{string|number}`, `{function(string)}`, `{Object}`, a `@template` parameter) or that documents a property
// of a parameter (`options.name`) states nothing.
DocumentedTypes jsdoc_parameter_types(TSNode definition, const TsContext& context);

// The simple type name a function or method states it returns: its return annotation, else the type of the one
// `@returns`/`@return` tag of its JSDoc block (by the rules of `jsdoc_parameter_types`); none otherwise.
std::optional<std::string> returned_type(TSNode definition, const TsContext& context);

// The methods of a class body, or the function declarations of a file's top level (exported ones included),
// that state what they return, with that type. A name defined more than once has one only when every
// definition states the same; accessors state none.
std::vector<std::pair<std::string, std::string>> stated_returns(TSNode container, const TsContext& context);

// The file's top-level `const` names whose declarations state a type or whose values have one by their form
// (`const seen = new Set()`), with that type; exported ones included.
std::vector<std::pair<std::string, std::string>> top_level_constant_types(TSNode root, const TsContext& context);

// The names of the type parameters of `definition` and of every declaration enclosing it.
hashing::FlatHashSet<std::string> enclosing_type_parameters(TSNode definition, const TsContext& context);

}  // namespace vantrel::ingest::typescript
