#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/php/php_symbols.hpp"

namespace vantrel::ingest::php {

// A class name as written (`Name`, `Node\Expr`, `\Exception`) made qualified the way PHP reads it in a file of
// `namespace_name` with the `use` imports `imports`: a leading `\` is absolute, a first segment that an import
// ends with takes that import's path, anything else lies in the namespace. Empty for `self`, `static` and
// `parent`, whose meaning depends on the class, not the file.
std::string php_qualified_class_name(std::string_view written, std::string_view namespace_name,
                                     std::span<const std::string> imports);

// The class or classes a declared or documented type as written states a value of (`Name`, `?Name`,
// `Disk|Cloud|null`), qualified as php_qualified_class_name does and, for a union, joined by
// kClassUnionSeparator in the order written. A member that holds no object (`null`, `int`, `array`) adds none;
// a member that admits any object (`mixed`, `object`, `callable`, `iterable`) or the caller's own class
// (`self`, `static`, `parent`) leaves the whole type stating nothing, as does one with no class left.
std::string php_stated_type(std::string_view written, std::string_view namespace_name,
                            std::span<const std::string> imports);

// The parameters of `function` declared with a class type (`Name $name`, `?Name $name`, `Disk|Cloud $name`), as
// (variable as written, with its `$`; php_stated_type). A parameter the body binds again anywhere (an
// assignment, a `list`, a `foreach` or `catch` variable), one taken by reference and one of a built-in type is
// left out: its value's class is then not the one the declaration states.
std::vector<std::pair<std::string, std::string>> php_parameter_classes(const PhpSymbols& k, TSNode function,
                                                                       std::string_view source,
                                                                       std::string_view namespace_name,
                                                                       std::span<const std::string> imports);

// A local whose class a doc comment states: `/** @var Name $name */` on the line before an assignment of
// `$name`, or after the assignment on its last line; or one a test double of a named class is assigned to
// (`$name = $this->createMock(Name::class)`). The class holds for the calls in [from, to), source bytes:
// from the end of the documented assignment up to the next statement that binds the variable again.
struct DocumentedLocal {
  std::string variable;  // as written, with its `$`
  std::string class_name;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

// The locals of `function` that doc comments type (see DocumentedLocal), in source order.
std::vector<DocumentedLocal> php_documented_locals(const PhpSymbols& k, TSNode function, std::string_view source,
                                                   std::string_view namespace_name,
                                                   std::span<const std::string> imports);

// The properties of the class or trait whose body is `body` declared with one class type, as (`$this->name`;
// qualified class name): a typed property (`private ?Name $name;`), a property its constructor promotes
// (`__construct(private Name $name)`) or one whose doc comment states one class (`/** @var Name */`). A
// property's declared type holds for as long as the object lives, so no assignment unsettles it; a union states
// its member classes (php_stated_type), an array or a built-in type states no class.
std::vector<std::pair<std::string, std::string>> php_property_classes(const PhpSymbols& k, TSNode body,
                                                                      std::string_view source,
                                                                      std::string_view namespace_name,
                                                                      std::span<const std::string> imports);

}  // namespace vantrel::ingest::php
