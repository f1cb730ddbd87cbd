#pragma once

// The types a C# member states for the names it binds itself (parameters, locals, loop, catch, pattern and
// `out` variables, lambda parameters), so that a call on such a name can be checked against its type's methods:
// `config.Validate()` on a `var config = new CsvConfiguration(..)` is that type's `Validate`, and a method of
// `List<T>` or any other type the project does not define is no project method of that name.

#include <tree_sitter/api.h>

#include "hashing/flat_hash.hpp"

#include <string>
#include <string_view>

#include "parsers/csharp/csharp_symbols.hpp"

namespace vantrel::ingest::csharp {

// The type parameters in scope at a member: its own and those of every type enclosing it. A name written as
// one of them states no type the tree can look up.
class CSharpTypeParameters {
 public:
  CSharpTypeParameters(const CSharpSymbols& k, TSNode member, std::string_view source);
  bool contains(std::string_view name) const { return names_.contains(name); }
  // Whether a `where` clause of the member or of an enclosing type limits the type parameter.
  bool constrained(std::string_view name) const { return constrained_.contains(name); }

 private:
  hashing::FlatHashSet<std::string_view> names_;
  hashing::FlatHashSet<std::string_view> constrained_;
};

// The simple name of the type a type node states, as the tree names types (`N.Map<K, V>` is ``Map`2``, a
// nullable `Reader?` is `Reader`); empty for `var`, `dynamic`, arrays, tuples, pointers and type parameters.
std::string csharp_stated_type(const CSharpSymbols& k, TSNode type, std::string_view source,
                               const CSharpTypeParameters& type_parameters);

// The type an initial value shows by itself: a construction's (`new T(..)`), a cast's (`(T)x`), an `as T`'s or a
// library value's (see csharp_library_value_type); empty otherwise.
std::string csharp_value_type(const CSharpSymbols& k, TSNode value, std::string_view source,
                              const CSharpTypeParameters& type_parameters);

// The library value type a static member or factory written on its type's name gives (`TimeSpan.Zero`,
// `TimeSpan.FromSeconds(1)`); empty for anything else, a member of another type or one giving another type
// (`TimeSpan.TryParse(..)`).
std::string csharp_library_value_type(const CSharpSymbols& k, TSNode value, std::string_view source);

// The type a declaration states for the values it binds, as a call's argument states it: as
// csharp_stated_type says, kTypeParameterValue for an unconstrained type parameter, and an array of a stated
// element type as that type followed by `[]` (`Policy[]`).
std::string csharp_declared_argument_type(const CSharpSymbols& k, TSNode type, std::string_view source,
                                          const CSharpTypeParameters& type_parameters);

// Whether a local's type (see CSharpLocalTypes::type_of) names a type whose methods a call on the value may
// reach: not an array and no type parameter.
bool names_receiver_type(std::string_view type);

// Local name -> its stated type ("" where a binding states none, or two bindings state different ones), as
// csharp_declared_argument_type states it; an implicitly typed array (`new[] { a, b }`) has the type of its
// elements where all state the same.
class CSharpLocalTypes {
 public:
  explicit CSharpLocalTypes(const CSharpTypeParameters& type_parameters) : type_parameters_(type_parameters) {}

  // Adds the names `node` binds when it is a parameter, a variable declaration (an implicitly typed one by its
  // initial value), a `foreach` head, a catch, `out` or pattern variable or a lambda's parameter; any other node
  // binds nothing.
  void add(const CSharpSymbols& k, TSNode node, std::string_view source);

  // The stated type of a name the member binds; empty when none is known.
  std::string_view type_of(std::string_view name) const;
  // Whether the member binds the name at all (with a known type or not).
  bool binds(std::string_view name) const { return types_.contains(std::string(name)); }

 private:
  void bind(std::string_view name, std::string type);
  // The type of an implicitly typed array's elements, each a name bound with one same type, followed by `[]`.
  std::string element_array_type(const CSharpSymbols& k, TSNode creation, std::string_view source) const;

  const CSharpTypeParameters& type_parameters_;
  hashing::FlatHashMap<std::string, std::string> types_;
};

}  // namespace vantrel::ingest::csharp
