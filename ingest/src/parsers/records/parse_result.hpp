#pragma once

// The records one parse produces. A language parser returns one ParseResult per file; the driver folds them
// into one, deduplicates it and hands it to the loader. Every record starts empty: empty texts and lists,
// absent optional values, an empty extra map and false flags; a parser sets only the fields it knows.
// These records are the bottom of the parsers: every language parser and shared helper includes them, and
// they include nothing of the parsers.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/records/extra_properties.hpp"
#include "parsers/records/owned_json.hpp"

namespace vantrel::ingest {

// A work marker found in a comment (TODO, FIXME, ...).
struct Annotation {
  std::string kind;  // upper-case keyword
  std::string text;  // at most 200 characters
  std::uint32_t line = 0;

  friend bool operator==(const Annotation&, const Annotation&) = default;
};

// A name that a file binds at its top level by an import, and the qualified name it stands for, written the
// way the language's qualified names are (a module, a type or a function; outside the project too).
struct NameBinding {
  std::string name;
  std::string target;

  friend bool operator==(const NameBinding&, const NameBinding&) = default;
};

// The names a re-export of everything of a module (`export * from`, Python's `from m import *`) passes on are
// not written in the file: it is bound under this prefix followed by the module it names (one binding per
// statement, so that none replaces another), and stands for that module.
inline constexpr std::string_view kAllExportsName = "*";

// A run of whole lines of a file, first to last, 1-based.
struct LineSpan {
  std::uint32_t first_line = 0;
  std::uint32_t last_line = 0;

  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// A library a Dart library file exports (`export 'src/a.dart' show f;`) or imports without a prefix
// (`import 'src/a.dart' hide g;`), named as a call through an import prefix names its library
// (CallSite::library), and the names its `show` and `hide` combinators let through.
struct ExportedLibrary {
  std::string library;
  std::optional<std::vector<std::string>> shown;  // the names every `show` of the export lists, when it has one
  std::vector<std::string> hidden;                // the names some `hide` of the export lists

  // Whether the directive passes `name` on: to an importer of the exporting library, or into the importing one.
  bool exports(std::string_view name) const;

  friend bool operator==(const ExportedLibrary&, const ExportedLibrary&) = default;
};

// A property a class declares with one class (PHP `private ?Name $name;`, `/** @var Name */`, a promoted
// constructor parameter), all three as qualified names or the property's name as written without its `$`.
struct DeclaredProperty {
  std::string owner;
  std::string name;
  std::string class_name;

  friend bool operator==(const DeclaredProperty&, const DeclaredProperty&) = default;
};

// A source file; becomes a File node.
struct ParsedFile {
  std::string path;      // relative to the base directory of the parse, or the full path outside it
  std::string filename;  // final component; empty when it is not valid UTF-8
  std::string module;
  std::string language;
  std::vector<std::string> submodules;
  std::vector<std::string> imports;
  std::vector<std::string> exports;
  // The names the file's imports bind, in source order (a later binding of a name replaces an earlier one).
  std::vector<NameBinding> bindings;
  // The functions of other modules the file imports by name (Julia `import Statistics: mean`): a method the
  // file, or a file it includes, then defines under such a name is a method added to that module's function.
  std::vector<std::string> imported_functions;
  // The libraries a Dart library file exports (`export 'src/a.dart';`): a call through a prefix of this library
  // reaches the functions of theirs it passes on too.
  std::vector<ExportedLibrary> exported_libraries;
  // The libraries a Dart file imports without a prefix: the top-level names they pass on are the only ones
  // besides its own library's that a bare call in the file can reach.
  std::vector<ExportedLibrary> imported_libraries;
  // Set by the build for a Dart library in a package's lib folder: the name a `package:` URI gives it,
  // `<package>.lib.<path>` with the package name its pubspec.yaml states. Empty otherwise.
  std::string package_library;
  std::optional<std::vector<Annotation>> annotations;
  std::optional<std::string> skip_reason;  // "too_large", "not_utf8", "generated" or "minified"
  std::uint32_t loc = 0;
  bool is_test = false;
  // Set when part of a parsed file was not recorded (definitions nested past the parser's bound): what was
  // left out, and from which line.
  std::optional<std::string> truncation;
  // The regions the grammar could not parse, in line order, disjoint. Definitions inside them are recorded where
  // the grammar still made them out; what it did not is missing from the records.
  std::vector<LineSpan> syntax_errors;
  // The names that code outside every function of the file writes (a callback of a top-level call, a package
  // initializer), for the languages whose parsers read them: uses that no function record carries.
  std::vector<std::string> names_outside_functions;
  // The properties the file's classes declare with one class, for the languages whose parsers read them and
  // record no field for them: the calls on such a property of another value are read with them
  // (kPropertyOfValueMark). No node carries them.
  std::vector<DeclaredProperty> declared_properties;

  friend bool operator==(const ParsedFile&, const ParsedFile&) = default;
};

// What the caller's own source says about the name a call goes through. Resolution by name alone would link
// such a call to same-named functions elsewhere; the resolver removes the candidates the binding rules out.
enum class CallBinding : std::uint8_t {
  unknown,       // nothing known: the name-based chain decides alone
  module_scope,  // written as a bare name that the caller's scope does not bind, in a language where such a
                 // name is looked up among the module's free functions and never reaches a method
  local_value,   // the head name is bound in the caller's scope (a parameter, an assignment, a loop variable)
  class_name,    // the head name is a class: a construction, not a call of a same-named function
  scope_qualified,  // written as `scope::name` (C++): a member of the namespace or type named `scope`; where no
                    // function of that name is owned by `scope`, the scope is a namespace the tree does not
                    // show, whose members are free functions, never another type's methods
  member_of_value,  // a bare target the source writes as a member of a value or a type (Dart `x.m()`, never
                    // through an import prefix): it reaches methods only, never a free function of the name
  member_of_other_value,  // as member_of_value, written on a value that is not the caller's own (Dart
                          // `items.add()`, not `this.add()`): the caller's own type does not decide among the
                          // candidates
  base_member,      // written on the caller's base (C# `base.M()`): a method a type the caller's type derives
                    // from defines, never the caller's type's own, and nothing where no such type is in the tree
};

// The argument type a call states for a lambda written without parameter types (C# `m => m.Id`): it gives a
// generic method no type for its parameters, only, through what it returns, for its result. The number of
// parameters the lambda writes follows the mark where the text shows it (`=>1` for `m => m.Id`).
inline constexpr std::string_view kImplicitLambdaArgument = "=>";

// The argument type a call states for a collection expression (C# `[]`, `[a, b]`): it converts to an array, a
// collection class or a list interface, not to a dictionary interface.
inline constexpr std::string_view kCollectionExpression = "[..]";

// The argument type a call states for a value declared with a type parameter that no constraint limits (C#
// `TResult result` in `Handle<TResult>(..)`): it fits a parameter declared with a type parameter or `object`,
// never one of a named type (`Exception`).
inline constexpr std::string_view kTypeParameterValue = "<type parameter>";

// The argument type a call states for an argument written as a member of a value (C#
// `KeyMakers.Instance.Key`): the mark, then the member's name. Where the tree defines a function of that name the
// argument is taken for a method group, a delegate; otherwise it states nothing.
inline constexpr std::string_view kMethodGroupMark = "<method group>";

// The receiver type of a call made on the value another call of the same function returns (C# `Map(x).Name(y)`):
// the mark, then the position of that other call in the function's list of calls. The type is the one that
// call's callees are declared to return. A `.member` after the position (`Parameter("x").Options.Set(y)`) is a
// property of that value, of the type the property is declared with.
inline constexpr std::string_view kValueOfCallMark = "<value of call>";

// The receiver type of a call made on a name that neither the function nor its own type's declaration binds
// (C# `content.AppendLine()` in a type whose base declares `content`): the mark, then the name. The type is the
// one a field or property of that name of the caller's type or one of its ancestors is declared with.
inline constexpr std::string_view kInheritedMemberMark = "<inherited member>";

// The receiver type of a call made on a property or field written on a type's name (C#
// `ObjectResolver.Current.Resolve(x)`): the mark, then the type's name, a dot and the member's name. The type is
// the one that member of that type is declared with.
inline constexpr std::string_view kStaticMemberMark = "<static member>";

// The receiver type of a call made on a property of a value whose class the source states (PHP
// `$expr->name->lower()`, `$expr` a parameter declared `Fetch`): the mark, then that class's qualified name, a
// `.` and the property's name. The type is the one that class declares the property with (see
// ParsedFile::declared_properties); where that is not known the call states nothing.
inline constexpr std::string_view kPropertyOfValueMark = "<property of value>";

// Parts the member classes of a receiver type that is a union (PHP `Disk|Cloud $x`): the value is of one of
// them, so a call on it reaches each member's method of the name. A class name never holds it.
inline constexpr char kClassUnionSeparator = '|';

// One call in a function body.
struct CallSite {
  CallSite() = default;
  CallSite(std::string target_text, std::uint32_t line_number, CallBinding how_bound = CallBinding::unknown,
           std::string receiver_type_name = {})
      : target(std::move(target_text)),
        line(line_number),
        binding(how_bound),
        receiver_type(std::move(receiver_type_name)) {}

  std::string target;
  std::uint32_t line = 0;
  CallBinding binding = CallBinding::unknown;
  // The receiver's type where the source states it (a literal, a constructor call, a typed parameter, the
  // enclosing type of `self` or `this`), as a type name of the caller's language; empty when unknown.
  std::string receiver_type;
  // The number of arguments written in the call, where the language selects among overloads by it; absent
  // where the parser does not count them.
  std::optional<std::uint32_t> argument_count;
  // The type each argument's text states (a literal's, a construction's, a static member's type), in order,
  // empty for an argument whose type the text does not state, kImplicitLambdaArgument (with the lambda's
  // parameter count) for a lambda whose parameters are written without types, kCollectionExpression for a
  // collection expression; no entries where the parser reads none.
  std::vector<std::string> argument_types;
  // The label each argument is written with, in order (empty for one written without), where the language
  // selects the callee by them (Swift: `first(where:)` is no call of `first(matching:)`); absent where the
  // parser reads none (a call with a trailing closure, whose label the call does not write).
  std::optional<std::vector<std::string>> argument_labels;
  // The number of type arguments the call writes (C# `GetField<int>(0)` writes one, `GetField(0)` none), where the
  // language selects among generic methods by them; absent where the parser does not read them.
  std::optional<std::uint32_t> type_argument_count;
  // The library a call written through an import prefix goes into (Dart `fetch.get()`), as the parser names it:
  // only functions of that library's files can be its callee, and none when the tree holds no such library.
  // Empty for every other call.
  std::string library;

  friend bool operator==(const CallSite&, const CallSite&) = default;
};

// What a function used as a value can be, where the parser can tell: in Go a bare name is a package-level
// function, never a method, and `x.M` is a method.
enum class RefTarget : std::uint8_t { any, function, method };

// A name as written in a function body, with its 1-based line.
struct NameRef {
  std::string name;
  std::uint32_t line = 0;
  RefTarget target = RefTarget::any;
  // The name is the whole qualified name of the one function meant (a Go package member or method
  // expression, `pkg.F`, `(*T).M`), not a name to look up.
  bool qualified = false;

  friend bool operator==(const NameRef&, const NameRef&) = default;
};
using FunctionRef = NameRef;

// Sorts by name (bytes), then line, and keeps entries equal in both once.
void sort_unique_refs(std::vector<NameRef>& refs);

enum class ParameterKind : std::uint8_t { positional, variadic, kw_variadic, receiver };

struct ParsedParameter {
  std::string name;
  std::optional<std::string> type_annotation;
  std::optional<std::string> default_value;  // `default` as written in the source
  ParameterKind kind = ParameterKind::positional;

  friend bool operator==(const ParsedParameter&, const ParsedParameter&) = default;
};

// A function or method; becomes a Function node.
struct ParsedFunction {
  std::string name;
  std::string qualified_name;
  std::string visibility;
  std::string signature;
  std::string file_path;
  std::vector<std::string> decorators;
  std::vector<CallSite> calls;
  std::vector<NameRef> constant_refs;
  std::vector<FunctionRef> function_refs;
  std::vector<ParsedParameter> parameters;
  std::vector<std::string> procedures;
  std::optional<std::string> docstring;
  std::optional<std::string> return_type;
  std::optional<std::string> type_parameters;
  std::optional<std::uint32_t> end_line;
  std::optional<std::uint32_t> branch_count;
  std::optional<std::uint32_t> param_count;
  std::optional<std::uint32_t> max_nesting;
  // Parameters from this position on are passed by keyword only (Julia's after the `;`): no positional
  // argument fills them, so a call's argument count is held against the ones before it. Not stored.
  std::optional<std::uint32_t> keywords_from;
  // The kind of the values the function gives where its text tells it (Julia: see julia_returned_kind), so
  // that a call's value passed as an argument selects among methods as a literal does. Not stored.
  std::string returned_kind;
  ExtraProperties extra;
  std::uint32_t line_number = 0;
  bool is_async = false;
  bool is_method = false;
  // An overload signature without a body (a `typing.overload` stub, a TypeScript overload declaration): it
  // stays a node, but calls reach the implementation, never the stub.
  bool is_overload_signature = false;
  // A declaration without a body (a C or C++ prototype, a method declared in its class and defined
  // elsewhere): a call reaches it only when none of the call's candidates is a definition.
  bool is_declaration = false;
  std::optional<bool> is_recursive;

  friend bool operator==(const ParsedFunction&, const ParsedFunction&) = default;
};

// A class-like type of kind struct, mixin or class.
struct ParsedClass {
  std::string name;
  std::string qualified_name;
  std::string kind;
  std::string visibility;
  std::string file_path;
  std::vector<std::string> bases;
  std::optional<std::string> docstring;
  std::optional<std::string> type_parameters;
  std::optional<std::uint32_t> end_line;
  ExtraProperties extra;
  std::uint32_t line_number = 0;

  friend bool operator==(const ParsedClass&, const ParsedClass&) = default;
};

struct ParsedEnum {
  std::string name;
  std::string qualified_name;
  std::string visibility;
  std::string file_path;
  std::vector<std::string> variants;
  std::optional<std::string> docstring;
  std::optional<std::vector<OwnedJson>> variant_details;  // one JSON object per variant
  std::optional<std::uint32_t> end_line;
  std::uint32_t line_number = 0;

  friend bool operator==(const ParsedEnum&, const ParsedEnum&) = default;
};

// An interface-like type of kind trait, protocol or interface.
struct ParsedInterface {
  std::string name;
  std::string qualified_name;
  std::string kind;
  std::string visibility;
  std::string file_path;
  std::optional<std::string> docstring;
  std::optional<std::string> type_parameters;
  std::optional<std::uint32_t> end_line;
  std::uint32_t line_number = 0;

  friend bool operator==(const ParsedInterface&, const ParsedInterface&) = default;
};

// A relation of a type: "inherent" (methods of an impl block or class), "implements", "extends", "alias" (a
// name that stands for the target type, C++'s `using name = type;`) or "using" (a C++ class's `using
// Base::name;`, whose target is the member as written).
struct TypeRelation {
  std::string type_name;
  std::string kind;
  std::vector<ParsedFunction> methods;
  std::optional<std::string> target;
  // Where the language names a generic type by its arity (C#: ``ClassMap`1`` is `ClassMap<T>`, another type
  // than `ClassMap`), the simple names of the type and of the target with it, as the owners of their methods
  // are named; empty for one that is not generic. A PHP base is named by the qualified class its written name
  // resolves to (`NodeAbstract` under `use PhpParser\NodeAbstract`), as PHP methods' owners are. `type_name` and
  // `target` stay as written.
  std::string generic_type_name{};
  std::string generic_target{};

  friend bool operator==(const TypeRelation&, const TypeRelation&) = default;
};

// A member variable of a type.
struct ParsedField {
  std::string name;
  std::string qualified_name;
  std::string owner;  // qualified name of the declaring type
  std::string visibility;
  std::string file_path;
  std::optional<std::string> type;
  std::optional<std::string> default_value;
  std::uint32_t line_number = 0;
  // The member's declarator makes it a pointer to its type (C++ `Node* next_;`): its value is no object of the
  // class the type names, so an operator written on it is a built-in one.
  bool holds_pointer = false;

  friend bool operator==(const ParsedField&, const ParsedField&) = default;
};

struct ParsedConstant {
  std::string name;
  std::string qualified_name;
  std::string kind;
  std::string visibility;
  std::string file_path;
  std::optional<std::string> type_annotation;
  std::optional<std::string> value_preview;
  std::uint32_t line_number = 0;

  friend bool operator==(const ParsedConstant&, const ParsedConstant&) = default;
};

// An HTML element.
struct ParsedElement {
  std::string name;
  std::string qualified_name;
  std::string tag;
  std::string kind;
  std::string file_path;
  std::optional<std::string> html_id;
  std::optional<std::string> action;
  std::optional<std::string> method;
  std::optional<std::string> parent;  // qualified name of the enclosing element
  std::uint32_t line_number = 0;
  std::optional<std::uint32_t> end_line;

  friend bool operator==(const ParsedElement&, const ParsedElement&) = default;
};

// A CSS selector.
struct ParsedSelector {
  std::string name;
  std::string qualified_name;
  std::string kind;
  std::string file_path;
  std::uint32_t line_number = 0;
  std::optional<std::uint32_t> end_line;

  friend bool operator==(const ParsedSelector&, const ParsedSelector&) = default;
};

// The link records below are deduplicated by sorting them, comparing field by field in declaration order
// (texts bytewise, an absent optional before a present one); the declaration order is therefore fixed.

// An assembly control-transfer site. Kinds: 0 call, 1 jump, 2 branch, 3 indirect call, 4 indirect jump.
struct ParsedTransfer {
  std::string caller;
  std::optional<std::string> target;
  std::uint8_t kind = 0;
  std::uint32_t line = 0;
  std::string raw_target;
  std::optional<std::string> offset;
  std::optional<std::string> via;
  std::optional<std::uint32_t> address_line;

  friend auto operator<=>(const ParsedTransfer&, const ParsedTransfer&) = default;
};

// A reference from a function to a constant. Access kinds: 0 read, 1 write, 2 read_write, 3 address, 4 unknown.
struct SymbolRef {
  std::string function;  // qualified name of the referring function
  std::string constant;  // qualified name of the constant
  std::uint32_t line = 0;
  std::string opcode;
  std::uint8_t access = 0;

  friend auto operator<=>(const SymbolRef&, const SymbolRef&) = default;
};

// An alias (equation) or address-constant link from a constant to a function or constant.
struct SymbolAlias {
  std::string source;  // qualified name of the aliasing constant
  std::string target;  // qualified name of what it stands for or points to
  std::uint8_t kind = 0;       // kTargetIsFunction when the target is a function; any other value: a constant
  std::uint8_t points_to = 0;  // 1 for an address link, 0 for an equation
  std::uint32_t line = 0;
  std::string text;  // the target as written

  static constexpr std::uint8_t kTargetIsFunction = 1;
  bool targets_function() const { return kind == kTargetIsFunction; }

  friend auto operator<=>(const SymbolAlias&, const SymbolAlias&) = default;
};

// The thirteen lists of a parse, in this order. Lists hold their records by value; the order of each list is
// the order in which results were merged and, within one file's result, the order the parser produced.
struct ParseResult {
  std::vector<ParsedFile> files;
  std::vector<ParsedFunction> functions;
  std::vector<ParsedClass> classes;
  std::vector<ParsedEnum> enums;
  std::vector<ParsedInterface> interfaces;
  std::vector<TypeRelation> type_relations;
  std::vector<ParsedField> fields;
  std::vector<ParsedConstant> constants;
  std::vector<ParsedElement> elements;
  std::vector<ParsedSelector> selectors;
  std::vector<ParsedTransfer> transfers;
  std::vector<SymbolRef> references;
  std::vector<SymbolAlias> aliases;

  // Appends every list of `other` to the same list of this result; records are moved, never copied or
  // compared, so duplicates stay and nothing is reordered.
  void merge(ParseResult&& other);
  // Merges every result in order into one; each list is sized once for all of them, so no record is moved
  // twice on the way.
  static ParseResult merge_all(std::vector<ParseResult>& results);

  friend bool operator==(const ParseResult&, const ParseResult&) = default;
};

}  // namespace vantrel::ingest
