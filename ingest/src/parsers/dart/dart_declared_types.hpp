#pragma once

#include <tree_sitter/api.h>

#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

#include "parsers/dart/dart_symbols.hpp"

namespace vantrel::ingest::dart {

// The type of a local whose initial value is what a method of another value returns (`final sub =
// s.listen(f);`): the mark, then the type that value is declared with as written (`Stream<int>`). Where no word of
// that type names a type of the tree, the method is a library type's and so is the value it returns: a call on
// that local is no call of a project method of its name. Otherwise nothing is known of the value.
inline constexpr std::string_view kLibraryCallValueMark = "<value of a method of> ";

// The type of a local made through an import prefix (`var request = http.Request(..);`): the mark, then the
// prefix. The value is of a type that library declares, which a same-named type of the tree is not; its calls,
// and those on its properties, reach that library's methods only.
inline constexpr std::string_view kPrefixedValueMark = "<value of a type of the library of> ";

// The simple type name each parameter and local of one function is declared with, for the calls made on it;
// empty for one whose type the function does not state.
using DeclaredTypes = hashing::FlatHashMap<std::string_view, std::string>;

// The names declared as type parameters anywhere in a file (`class Box<T>`, `R map<R>(...)`): a value of one
// of these types is of whatever type a caller supplies, so its type states nothing.
hashing::FlatHashSet<std::string_view> dart_type_parameter_names(const DartSymbols& k, TSNode root,
                                                                std::string_view source);

// The types a function's parameters (in `signature`) and the locals of its `body` are written with, and those of
// a `for (final x in xs)` loop variable over a collection whose element type is written (`List<Shape> xs`).
// A local of no written type (`var`, `final` alone) is of the type its initial value states by its form (a
// collection or text literal, a construction, a method's value or a construction through a prefix marked as above);
// a function declared in the body
// is a local of no type. A name declared twice with different types (in two closures),
// one of no stated type (`var x = f()`, `dynamic`, `Object`), a function or record type, and a type named in
// `type_parameters` are of no type (an empty one).
DeclaredTypes dart_declared_types(const DartSymbols& k, TSNode signature, TSNode body, std::string_view source,
                                  const hashing::FlatHashSet<std::string_view>& type_parameters);

}  // namespace vantrel::ingest::dart
