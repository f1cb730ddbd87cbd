#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_resolution.hpp"

namespace vantrel::ingest::call_edges {

// The type a call site's receiver has, read from the marks its parser writes into the site's receiver type
// (see CallRules::Receivers) and the tree's declarations.
struct ReceiverReading {
  std::string_view type;             // empty where the receiver states no type
  bool constant = false;             // the value is constant (a C++ `const` object or pointee)
  bool of_other_value = false;       // a member of another value whose type is known (C#)
  bool on_returned_value = false;    // the value another call of the list returns (C#)
  bool unknown_operand = false;      // an operator on a value of unknown type: a built-in or library one's
  bool library_value = false;        // a value a method of a type outside the tree returned (Dart)
};

// A C++ receiver written as `name()` is the value a call of `name` gives: the class the tree's functions of
// that name return, or the type it names; one written with a data member's mark is of the class the member
// is declared with. `storage` holds the text `type` views.
ReceiverReading read_cpp_receiver(std::string_view written, std::string_view called, const CallIndexes& idx,
                                  std::string& storage);

// A C# receiver written as an inherited member of the caller's type (`owner_short`, null for a free
// function), a static member of a type, or the value another call of the list returns. `returned_type(inner,
// storage)` sets `storage` to the type call `inner`'s callees return (empty where unknown); it is asked only of
// a call after site `at`, which the caller resolves first. `storage` holds the text `type` views.
ReceiverReading read_csharp_receiver(std::string_view written, std::size_t at, std::optional<std::string_view> owner_short,
                                     const CallIndexes& idx,
                                     const std::function<void(std::size_t, std::string&)>& returned_type,
                                     std::string& storage);

// A PHP call's receiver as its site writes it: a property of a value of a stated class (kPropertyOfValueMark)
// is of the class that class declares the property with, or unknown; any other text is the class itself.
ReceiverReading read_php_receiver(std::string_view written, const CallIndexes& idx);

// A Dart receiver written as the value a library type's method returned (see dart::kLibraryCallValueMark):
// a library value, whose calls are the library's, unless the type it names is one of the tree's, where the
// receiver states no type.
ReceiverReading read_dart_receiver(std::string_view written, const CallIndexes& idx);

// The type the callees of one C# call are all declared to return, as the tree names types (``MemberMap`2``),
// into `type`; empty where they disagree, state none, or return one of their own type parameters or no type of
// the tree that is written like a type parameter.
void csharp_returned_type(std::span<const CallMatch> callees, const CallIndexes& idx, std::string& type);

}  // namespace vantrel::ingest::call_edges
