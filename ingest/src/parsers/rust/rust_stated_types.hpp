#pragma once

// The types Rust source states plainly: a declared type read down to its nominal simple name, and the type of
// a value made by a literal, a constructor or a well-known constructor macro. Anything less plain reads as
// unknown (empty): a wrong type would hide a call, an unknown one only leaves it to the name-based chain.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>

#include "hashing/flat_hash.hpp"

namespace vantrel::ingest::rust {

// The simple name of the nominal type a declared type names: references, generic arguments and path
// qualifiers stripped ("&mut a::Foo<T>" gives "Foo"), "Self" replaced by `owner`; empty for tuples, slices,
// arrays, trait objects, `impl Trait`, function types and the type parameters in `generics`.
std::string receiver_type_name(TSNode type, std::string_view source, std::optional<std::string_view> owner,
                               const hashing::FlatHashSet<std::string>& generics);

// The type of the value an expression makes when the source says so plainly: a string literal is "str",
// `String::from(..)`/`String::new()`/`format!(..)` a "String", `vec![..]`/`Vec::new()` a "Vec", `Foo::new(..)`
// and `Foo { .. }` a "Foo". Empty otherwise.
std::string stated_value_type(TSNode value, std::string_view source, std::optional<std::string_view> owner);

// Whether a path segment reads as a type: a primitive type name or a name with an upper-case initial.
bool is_type_like_segment(std::string_view segment);

// The names of the type parameters a function, struct or impl declares: a value of such a type has no type
// the file states.
hashing::FlatHashSet<std::string> type_parameter_names(TSNode item, std::string_view source);

}  // namespace vantrel::ingest::rust
