#pragma once

#include "hashing/flat_hash.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::call_edges {

// What a C++ call of a simple name gives, by that name: the name itself when it names a type of the tree (a
// class with methods, or an alias or derived type: `Message()` makes a `Message`), otherwise the class every
// function of the name is declared to return, by its simple name (`AssertionFailure()` returns an
// `AssertionResult`). A name whose functions disagree, or one of which states no class (returns `void`, a
// built-in, a pointer, `auto` without a trailing type, one of its own template parameters), is left out, so
// that the value such a call gives stays of unknown type. Only functions of `cpp_files` are read; `type_names`
// are the simple names of the tree's types.
using ReturnedClasses = hashing::FlatHashMap<std::string_view, std::string>;
ReturnedClasses build_returned_classes(std::span<const ParsedFunction> functions,
                                       const hashing::FlatHashSet<std::string_view>& cpp_files,
                                       const hashing::FlatHashSet<std::string_view>& type_names);

// What a C++ call written with its innermost scope gives (`fmt::scan()`, `Type::Make()`), by "scope::name":
// the class every function of that name declared directly in a scope of that last name is declared to return,
// by the same rules, so that a method of the name in another class (a test's `scanner::scan`) leaves the
// value of a namespace's function known; the functions of the top scope under "::name", since a namespace a
// macro opens is not read and its functions may be the scope's.
using ScopedReturnedClasses = hashing::FlatHashMap<std::string, std::string>;
ScopedReturnedClasses build_scoped_returned_classes(std::span<const ParsedFunction> functions,
                                                    const hashing::FlatHashSet<std::string_view>& cpp_files);

// What a C++ call of a simple name gives when the value is a pointer to a class: the class every function of
// the name is declared to return a pointer to (`static UnitTest* GetInstance()`), marked const when the class
// is (`const TestResult* result() const`). A name whose functions disagree, or one of which returns no pointer
// to a class, is left out.
ReturnedClasses build_returned_pointees(std::span<const ParsedFunction> functions,
                                        const hashing::FlatHashSet<std::string_view>& cpp_files);

struct CallIndexes;

// The class of the value a C++ call site's receiver text states (see collect_cpp_calls): a class as written,
// `name()` for what a call of `name` gives (by `returned_class`; `scope::name()` first by
// `returned_scoped_class`), `<value> member()` for what a call of the
// methods `member` of the value's class or its ancestors gives, where every such method is declared to return
// the same class; either followed by `*` for the class the pointer such a call gives points at (by
// `returned_pointee`), which may carry the const mark; `<value> .member` for a data member of the value's class
// (`member*` for the object a pointer member points at). Empty where that is not known.
std::string value_class(std::string_view receiver, const CallIndexes& indexes);

// Whether a C++ method is declared `const`: the word follows its parameter list, before a trailing return type.
bool is_const_method(const ParsedFunction& function);

// Of two C++ methods that differ only in being `const` (`data()` and `data() const`), keeps the one a value
// that is `constant` or not calls; any other list of candidates is left as it is.
void select_by_constness(std::vector<std::string_view>& candidates, bool constant, const CallIndexes& indexes);

// The class a C++ function is declared to return, by its simple name (the trailing type of `auto f() -> T`
// included), or empty.
std::string declared_return_class(const ParsedFunction& function);

// The class a C++ function is declared to return a pointer to (`UnitTest* GetInstance()`), const-marked when
// `const` is written before the pointer, or empty.
std::string declared_pointee_class(const ParsedFunction& function);

}  // namespace vantrel::ingest::call_edges
