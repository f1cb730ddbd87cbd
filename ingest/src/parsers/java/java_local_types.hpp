#pragma once

// The types a Java method states for the names it binds itself (parameters, local variables, loop, catch,
// resource and lambda variables) and for its class's fields, so that a call on such a name can be checked against the type's methods: a
// method of `List`, `Map` or any other type the project does not define is no project method of that name.

#include <tree_sitter/api.h>

#include "hashing/flat_hash.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "parsers/java/java_symbols.hpp"

namespace vantrel::ingest::java {

// Local name -> the simple name of its stated type ("" when a binding states none that names a type, or two
// bindings state different ones: nothing is then known).
// A method's names are read over the fields of its class, which every method of the class shares: `outer`
// holds those and is read, never changed, and a name bound in both is known by the rule above applied to
// every binding of either.
class JavaLocalTypes {
 public:
  JavaLocalTypes() = default;
  // `outer` (the fields of the class, or null) outlives this.
  explicit JavaLocalTypes(const JavaLocalTypes* outer) : outer_(outer) {}

  // Adds the names `node` binds when it is a declaration (of a local or of a field of the method's class), a
  // parameter, a loop head, a catch or resource variable or a lambda; any other node binds nothing.
  void add(const JavaSymbols& k, TSNode node, std::string_view source) { add(k, node, ts_node_symbol(node), source); }
  // The same, given the node's symbol.
  void add(const JavaSymbols& k, TSNode node, TSSymbol kind, std::string_view source);

  // The stated type of a local name; empty when none is known.
  std::string_view type_of(std::string_view name) const;
  // Whether the method or its class binds the name at all (with a known type or not).
  bool binds(std::string_view name) const;
  // The type a value of the name has where it is passed as an argument: its stated type's simple name, or the
  // primitive type it is declared with (`int`); empty when neither is known.
  std::string_view argument_type_of(std::string_view name) const;

 private:
  using Names = hashing::FlatHashMap<std::string, std::string>;

  void bind(std::string_view name, std::string_view type, std::string_view primitive = {});
  // The value of `name` in `own`, joined with `outer`'s where `outer` is not null; none when neither binds it.
  static std::optional<std::string_view> joined(const Names& own, const Names* outer, std::string_view name);

  const JavaLocalTypes* outer_ = nullptr;
  Names types_;
  // The names declared with a primitive type, by the same rule as `types_`.
  Names primitives_;
};

// The simple name of the type a type node states (`java.util.List<String>` gives "List"); empty for a
// primitive, an array, `var` and a type variable (a single capital, as type parameters are written).
std::string_view stated_type_name(const JavaSymbols& k, TSNode type, std::string_view source);

}  // namespace vantrel::ingest::java
