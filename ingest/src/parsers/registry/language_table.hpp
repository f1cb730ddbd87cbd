#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest {

// The language table is the one place that names every language's parser, so it sits above them: the parsers,
// the records they produce and their shared helpers never include it.

// How the call resolver reads a language's call sites: the facts of the language (and of the way its parser
// writes a call) that decide which resolution rules apply to a caller's calls.
struct CallRules {
  // How the parser writes a receiver's type on a call site.
  enum class Receivers : std::uint8_t {
    named,   // the type's name, or nothing
    cpp,     // also a call's value (`f()`), a data member of a value and a constant value, by their marks
    csharp,  // also an inherited or static member and the value of another call of the list, by their marks
    php,     // also a property of a value of a stated class, by its mark
    dart,    // also the value a library type's method returned, by its mark
  };
  // The parser states every import binding of a file and writes a call through a module with that binding as
  // its head. (A Rust path call `a::b::f` is written "b.f", its head a module the file may declare without a
  // `use`, so Rust has not this rule.)
  bool binds_every_module_name = false;
  // Every dotted call is written on a value (`x.f()`, `p->f()`), never through a module or a namespace (C++
  // writes those `ns::f()`; a Swift call on a type's name states that type), so it reaches methods only.
  bool dotted_calls_on_values = false;
  // A call on a receiver of unknown type is not guessed among the same-named methods of several types, nor are
  // the several candidates a receiver's type and its ancestors own. Checked against javac's attribution, such a
  // guess was wrong three times in four among three or more candidates and more often than right between two;
  // against clang's AST on a C++ library and its tests, it was right 15 times in 100 among two or more; read by
  // hand in a seeded sample of a Swift and a Dart project, it was right for fewer than half of its edges (4 of 9
  // in Dart): a call on a collection, a range or a value of another type taken by whichever project types
  // define a method of the name.
  bool few_language_guesses = false;
  // Only the first half of the rule above: a call that nothing but the language group narrowed is linked to one
  // candidate at most, while a stated receiver type's candidates are kept. Against the TypeScript checker the
  // guess was mostly a call on a library collection (`this.values_.get(key)`, `Map`, `Set`, `WeakMap`) taken
  // by the project's classes that define a method of the name: refusing it raised TypeScript's precision from
  // 92% to 99% for 0.6 points of recall; against go/types on Go's standard library, where the guess was most
  // often a method of another package's type (`v.Type().Implements(t)` taken by an internal package's
  // `Implements`), from 95.5% to 97.7% for 0.9 points. In C# the guess was the most frequent wrong edge of
  // seeded hand samples of two projects (a fluent chain's or a generic call's value taken by every type's
  // method of the name); refusing it dropped a fifth of one project's edges.
  bool few_unknown_receiver_guesses = false;
  // A call that nothing but a guess by name narrowed is linked only where its candidates' types are of one
  // family (see spans_unrelated_types): same-named methods of unrelated types (`getAttributes` of a node
  // interface and of an error class, `close` of two unrelated interfaces) are no guess among one value's
  // methods but a name shared by chance. A value is of one family, so each such guess holds a wrong edge: on a
  // PHP parser library, 33 call sites with 99 edges, most to an error or comment class's `getAttributes` or
  // `getStartLine` beside the node's.
  bool guesses_within_one_family = false;
  // A file's module is its package, whose classes its code names by their simple names without an import: a
  // construction (`new Range(x)`) that no import selects is of the caller's package's class of that name
  // before a same-named class of another package.
  bool package_classes = false;
  // A function a file defines under a builtin's name (`function forEach(obj, fn)`, Python's `def get(...)`,
  // Go's `func copy(...)`) is what a bare call of that name in the file reaches. Not Julia, where
  // `length(w::Weights)` adds a method to the builtin and a bare `length(v)` still calls the builtin.
  bool definitions_shadow_builtins = false;
  // A name written without its package is the caller's package's: a bare call reaches the functions of the
  // caller's package alone (a name only another package defines is a builtin, a function value or nothing of
  // the tree), and a receiver's type, which the parser writes with its package, names that type alone (another
  // package's type of the same simple name is another type); a type written without a package is predeclared
  // (`error`), no type of the tree.
  bool package_scope = false;
  // A name's dots are part of the name; no call is written on a value with a dot.
  bool dotted_names = false;
  // Code is grouped in libraries: `_` names stay in theirs, calls go through import prefixes and bare calls
  // reach only what the library imports; extensions add methods to types they do not own.
  bool libraries = false;
  // Files belong to package targets (`Sources/<target>/`), which reach only the targets they import, and a
  // library type's methods may come from extensions of the standard protocols it conforms to.
  bool package_targets = false;
  // Files belong to crates, which reach only the crates they depend on.
  bool crates = false;
  // A name is looked up in the caller's own package before the packages it attaches: among several candidates,
  // those of the caller's package are the callees.
  bool own_package_first = false;
  // A call selects among a generic function's methods by its arguments' types.
  bool multiple_dispatch = false;
  // The parser keeps a name an import binds in a function's references, bare or as a member's head, so the
  // import decides what the reference reaches rather than the name alone.
  bool references_through_imports = false;
  // The namespace the language's standard library declares its names in (C++'s `std`): a call written through
  // it (`std::signbit(x)`) is the library's, never a function of the tree that bears its name.
  std::string_view library_namespace = {};
  // The methods every value has (Dart's `Object`'s): a call of one on another value of unknown type runs that
  // value's own, most often a library type's (`date.day.toString()`), so the tree's one override of the name
  // is no callee found by its name alone.
  std::span<const std::string_view> methods_of_every_value = {};
  Receivers receivers = Receivers::named;
};

// How a language's files name their modules and how its import texts reach them: the facts that decide which
// import resolution strategies apply to a file's imports.
struct ImportRules {
  // How far an import text's prefixes (split at the scope separator) are tried against the tree's modules, or
  // against its files, once no other strategy found the import.
  enum class Prefixes : std::uint8_t {
    none,             // not at all
    any,              // every prefix, longest first, down to the first piece
    whole_or_parent,  // the whole text or the text without its last piece (a type or member beside its package)
    whole,            // the whole text only
  };
  // Which scoped import texts have candidates of their own, tried before the prefixes.
  enum class Scoped : std::uint8_t {
    none,
    crate_paths,   // `crate::`, `super::` and `self::` start from the crate's root or the file's module
    package_dots,  // leading dots step up from the file's package; a bare name is read from the file's package
                   // and from the tree's `src` folders
  };
  // Import statements name files by path.
  bool by_path = false;
  // A relative path is tried from the tree's root as well as from the importing file's folder. (C and C++
  // includes are not: an include the file's folder does not hold is a system or include-path header.)
  bool path_from_root = true;
  // An absolute path is tried below the importing file's folder too: a page's `/style.css` is served from the
  // folder of the page.
  bool absolute_path_from_folder = false;
  // Appended to an imported path whose last component has no extension (`@import "base"` reads base.css).
  std::string_view implied_extension = {};
  // An import text is a package specifier: relative paths, the workspace's path mappings and its packages.
  bool package_specifiers = false;
  Scoped scoped = Scoped::none;
  Prefixes module_prefixes = Prefixes::any;
  Prefixes file_prefixes = Prefixes::none;
  // Each prefix of a file's module (split at the module separator) is a module holding the next: folders of
  // headers, namespaces, a package's folders.
  bool nested_modules = false;
  // A file's package is named by the nearest package manifest above it (`pubspec.yaml`), and importers write the
  // package's libraries by that name.
  bool manifest_packages = false;
};

// A language's entry in the language table. The tables are constant data shared by every thread.
struct LanguageEntry {
  std::string_view name;
  std::span<const std::string_view> extensions;
  std::string_view module_separator;  // splits the components of a module path
  std::string_view scope_separator;   // joins a module and a declared submodule; splits import texts
  std::span<const std::string_view> builtins;
  // Makes a new parser owned by the caller. Null while the language's parser is not part of the build; the
  // source discovery then leaves that language's files out.
  std::unique_ptr<LanguageParser> (*make_parser)();
  std::uint8_t lang_group;  // call-resolution group: 0, 1 or 2
  CallRules call_rules;
  ImportRules import_rules;
};

// An extension two languages share: its files belong to `alone` unless the tree holds files of `beside`, where
// they move to `beside` (a `.h` is C in a tree without C++ sources, C++ beside them).
struct SharedExtension {
  std::string_view extension;
  std::string_view alone;
  std::string_view beside;
};
extern const SharedExtension SHARED_HEADERS;

inline constexpr std::size_t kLanguageCount = 17;
inline constexpr std::size_t kExtensionCount = 29;

// Extension to language name, searched in order; no extension occurs twice.
extern const std::array<std::pair<std::string_view, std::string_view>, kExtensionCount> EXTENSION_LANGUAGES;

// One entry per language, in the order rust, python, typescript, javascript, go, java, csharp, c, cpp, swift,
// php, html, css, dart, julia, agc, r; readers that go through the whole table rely on that order.
extern const std::array<LanguageEntry, kLanguageCount> LANGUAGE_ENTRIES;

// The language of a path from its extension (exact, case-sensitive), or none.
std::optional<std::string_view> language_of_path(std::string_view path);

// The entry whose name equals `name` exactly, or null.
const LanguageEntry* language_entry(std::string_view name);

// Whether the language's import statements name files by path.
bool imports_by_path(std::string_view name);

// The call rules of the language named `name`; none (every rule off) for a name the table does not know.
const CallRules& call_rules_of(std::string_view name);

// The import rules of the language named `name`; the defaults for a name the table does not know.
const ImportRules& import_rules_of(std::string_view name);

}  // namespace vantrel::ingest
