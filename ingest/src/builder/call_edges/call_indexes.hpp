#pragma once

#include "hashing/flat_hash.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/call_edges/cpp_parameter_families.hpp"
#include "builder/call_edges/returned_class.hpp"
#include "builder/rust_workspace/rust_workspace.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {
struct CallRules;
}  // namespace vantrel::ingest

namespace vantrel::ingest::call_edges {

// The value under `key`, or null.
template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// Key text to the qualified names listed under it, in input order with repeats.
using NameLists = hashing::FlatHashMap<std::string_view, std::vector<std::string_view>>;

// Functions by a key text: top-level functions under one table, nested ones per defining file, so that a
// nested function is visible only from its own file. A name resolves when both lists together hold exactly
// one candidate.
struct FunctionNameIndex {
  NameLists top_level;
  hashing::FlatHashMap<std::string_view, NameLists> nested_by_file;

  // The list under `key` among top-level functions, and among the nested functions of `file` when given.
  std::span<const std::string_view> top(std::string_view key) const;
  static std::span<const std::string_view> in(const NameLists* lists, std::string_view key);
  // The nested lists of a file, or null.
  const NameLists* nested(std::string_view file) const;
};

// The same shape keyed by qualified name (and by the digest-free base of an overloaded name).
using QualifiedNameIndex = FunctionNameIndex;

// Positions in a name's top-level candidate list, ascending.
using Positions = std::vector<std::uint32_t>;

struct ViewPairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    return absl::HashOf(p.first, p.second);
  }
};

// (simple name, key) to the positions of the name's top-level candidates that have that key, so that
// narrowing a long candidate list costs the size of the answer, not of the list. Only names with at least
// `kIndexedCandidates` top-level candidates are indexed: testing a short list's candidates directly costs
// about as much as one key lookup, while indexing every name that has a few candidates made the index grow
// far faster than the tree (a tree of library copies has no name with a single candidate).
inline constexpr std::size_t kIndexedCandidates = 16;
// One name's (key, position) pairs are stored sorted in two shared arrays, and only the name is hashed: a
// tree with many same-named functions (copies of one library) has about one key per candidate, and a hash
// entry with its own heap list per (name, key) made building the index cost several times the candidates it
// holds once the table outgrew the caches.
class NamePositions {
 public:
  // One name's (key, position) pairs, sorted by key: looked up once when several keys of a name are asked for.
  struct NameSlice {
    std::span<const std::string_view> keys;
    std::span<const std::uint32_t> positions;
  };
  // The slice of `name`, empty when the name is not indexed.
  NameSlice slice(std::string_view name) const;
  // The positions under `key` in a slice, ascending, or an empty span.
  static std::span<const std::uint32_t> find(const NameSlice& slice, std::string_view key);
  // The positions under (name, key), ascending, or an empty span.
  std::span<const std::uint32_t> find(std::string_view name, std::string_view key) const;
  // Adds the lists of one name from its (key, position) pairs; `pairs` is reordered. A name is added once.
  void add_name(std::string_view name, std::vector<std::pair<std::string_view, std::uint32_t>>& pairs);

 private:
  struct Range {
    std::uint32_t begin;
    std::uint32_t size;
  };
  hashing::FlatHashMap<std::string_view, Range> names_;
  // Parallel arrays, each name's slice sorted by (key, position).
  std::vector<std::string_view> keys_;
  Positions positions_;
};

// The most candidates a call in a file whose language has `CallRules::few_language_guesses` is linked to when only its
// language group selected them: the one method of its name, never a guess between several.
inline constexpr std::size_t kMostLanguageGuesses = 1;

// The lookup tables of one call-resolution run; every text is a view of the input records, which outlive it.
struct CallIndexes {
  FunctionNameIndex by_name;
  QualifiedNameIndex by_qualified;
  // The PHP methods named under their class's qualified name (`App\Models\User\save`) with no other separator
  // in it: the only owners owner_of cannot read from a name alone.
  hashing::FlatHashSet<std::string_view> backslash_named_methods;
  // The record of every function, by qualified name (the later of two records with one name): what a call's
  // last candidates are selected by, their parameters and whether they have a body, and the file of each.
  hashing::FlatHashMap<std::string_view, const ParsedFunction*> record_of;
  hashing::FlatHashMap<std::string_view, std::uint8_t> group_of_file;
  hashing::FlatHashMap<std::string_view, const std::vector<std::string>*> imports_of_file;
  // The same imports ascending and without repeats: a name's candidates are matched with them in one walk.
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> sorted_imports_of_file;
  // The names each file that exports any declares exported: an export of everything of a module re-exports
  // only these.
  hashing::FlatHashMap<std::string_view, const std::vector<std::string>*> exports_of_file;
  // Simple type name to the simple names of every type it extends or implements, directly or not.
  hashing::FlatHashMap<std::string_view, hashing::FlatHashSet<std::string_view>> ancestors;
  // C++ class simple name to the (member name, base simple name) pairs its `using Base::name;` declarations
  // bring in beside its own members of the name.
  hashing::FlatHashMap<std::string_view, std::vector<std::pair<std::string_view, std::string_view>>> using_members;
  // The simple names of the types the tree declares (a library type that is only named as a supertype,
  // `AbstractVector` in `Weights <: AbstractVector`, is none of them): the types a method the tree adds to
  // another module's function is selected by.
  hashing::FlatHashSet<std::string_view> tree_type_names;
  // The simple names of the classes (and structs) the tree declares: a value of one is no built-in number, so
  // a C++ template constrained to integers (`enable_if<is_integral<T>::value>`) cannot take it.
  hashing::FlatHashSet<std::string_view> class_names;
  // The (file, simple name) of the constants (and statics) whose declared type names no type of the tree
  // (`&str`, `List<String>`), every constant of the name in the file agreeing: a value of a library type.
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> library_constants;
  // The qualified names of the extensions the tree declares (`extension on String`): the methods they own are
  // added to a type that is not theirs.
  hashing::FlatHashSet<std::string_view> extension_types;
  // Per Julia file, the other modules' functions that any file of its include tree (the file that includes
  // it, directly or not, and every file that one includes) imports by name: the file's methods of those names
  // are added to the other module's.
  hashing::FlatHashMap<std::string_view, hashing::FlatHashSet<std::string_view>> julia_imported_functions;
  // The kind a call of each Julia function name gives, where the tree tells one (see
  // build_julia_returned_kinds): a call's value passed as an argument is read here.
  hashing::FlatHashMap<std::string_view, std::string_view> julia_returned_kind;

  // Methods of a type, by qualified name: a name looked up in module scope never reaches them.
  hashing::FlatHashSet<std::string_view> methods;
  // Per file, the names its imports bind and the qualified name each stands for (a later binding of a name
  // replaces an earlier one; a name that begins with "*" is an export of everything of the module it stands
  // for), and the separator between a module and its members in the file's language.
  hashing::FlatHashMap<std::string_view, hashing::FlatHashMap<std::string_view, std::string_view>> bindings_of_file;
  hashing::FlatHashMap<std::string_view, std::string_view> separator_of_file;
  // The builtin call names of each file's own language: a name builtin in one language is an ordinary name in
  // another (`print` of a Go parser, `len` of a Python one).
  hashing::FlatHashMap<std::string_view, hashing::FlatHashSet<std::string_view>> builtins_of_language;
  hashing::FlatHashMap<std::string_view, const hashing::FlatHashSet<std::string_view>*> builtins_of_file;
  // The call rules of each file's language (see rules_of).
  hashing::FlatHashMap<std::string_view, const CallRules*> rules_of_file;
  // C++ files: their parameters' types are compared with a call's argument kinds by family (`const char*`
  // and `std::string_view` are both text of narrow characters), not by name.
  hashing::FlatHashSet<std::string_view> cpp_files;
  // C# files: a type named in a construction is looked up in the caller's enclosing types and namespaces first.
  hashing::FlatHashSet<std::string_view> csharp_files;
  // The package target (`Sources/<target>/...`, `Tests/<target>/...`) of each Swift file that lies in one: a
  // call reaches its own target and the ones its file imports.
  hashing::FlatHashMap<std::string_view, std::string_view> swift_target_of_file;
  // The qualified names of the classes (and structs) the tree declares, nested ones included.
  hashing::FlatHashSet<std::string_view> class_qualified_names;
  // The type parameter list of each generic class, by qualified name (C# `Result`1` -> `TResult`).
  hashing::FlatHashMap<std::string_view, std::string_view> class_type_parameters;
  // The same without their modules (see scope_path) for the names written with "::": the classes a C++ simple
  // type name may denote from a scope, whichever file declares them.
  hashing::FlatHashSet<std::string_view> cpp_class_paths;
  // What a C++ call of a simple name gives (see build_returned_classes): the receiver type a call's site states
  // as `name()` is read here.
  ReturnedClasses returned_class;
  // The class each C++ alias's simple name stands for, as written with its arguments (`using scan_result =
  // expected<scan_data<R>, scan_error>`); a name two aliases give different classes is left out.
  hashing::FlatHashMap<std::string_view, std::string_view> cpp_alias_targets;
  // The same for a call written with its innermost scope (see build_scoped_returned_classes): `scope::name()`.
  ScopedReturnedClasses returned_scoped_class;
  // The class a C++ call of a simple name gives a pointer to (see build_returned_pointees): the receiver type
  // a call's site states as `name()*` is read here.
  ReturnedClasses returned_pointee;
  // The class of a C++ data member or a C# field or property by (its class's simple name, the member's name),
  // where the member's type names one class (`file write_end;` of `pipe`); a pair two classes of one simple name
  // declare differently is left out. The receiver type a call's site states as `<value> .member` (C++) or as a
  // member of the caller's type (C#) is read here.
  hashing::FlatHashMap<std::pair<std::string_view, std::string_view>, std::string> member_class;
  // The class of a property by (its class's qualified name, the property's name), for the languages whose files
  // list the properties their classes declare (ParsedFile::declared_properties); a pair declared with two
  // classes is left out. The receiver type a call's site states behind kPropertyOfValueMark is read here.
  hashing::FlatHashMap<std::pair<std::string_view, std::string_view>, std::string_view> property_class;
  // The same for a C++ pointer data member (`Iter* field_;`): the class it points at, which the receiver a
  // call's site states as `<value> .member*` (`field_->Ref()` in a method of the member's class) has.
  hashing::FlatHashMap<std::pair<std::string_view, std::string_view>, std::string> member_pointee;
  // The definitions, in other modules, of each C++ function declaration (a class body's member or a free
  // function's prototype declared in a header and defined in a source file of another folder): the same
  // function of the same class or namespace, with the same parameter types, under the other file's module (a
  // `static` free function excepted). A call that reaches the declaration runs one of them.
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> cpp_definitions_of;
  // The C++ functions defined in a source file (not a header) that no declaration in a header other files
  // include names (a class local to a test's file, a helper without a prototype, a mock declared in a header
  // only its test includes), each with the sources whose private header declares it: another translation
  // unit's, which a call from another file reaches only where that file includes the source or is one of them.
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> cpp_source_only;
  // The parameter families of the functions of C++ files that overload selection weighs at many call sites,
  // by record: those whose simple name other functions share, and the operators. Each is read once, not once
  // for every call site that weighs it (see cpp_parameters_of).
  hashing::FlatHashMap<const ParsedFunction*, CppParameterFamilies> cpp_parameters;
  // The crate of every Rust file that lies in a crate of the tree: a call there reaches only crates its crate
  // can reach.
  hashing::FlatHashMap<std::string_view, const rust_workspace::RustCrate*> crate_of_file;
  const rust_workspace::RustWorkspace* crates = nullptr;  // set whenever crate_of_file is not empty
  // Module text to the files that hold it, in input order, for following a re-exported name.
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> files_of_module;
  // The library of each Dart file: its module, which a `part of` file shares with the library it belongs to.
  // A name that begins with '_' is private to one library.
  hashing::FlatHashMap<std::string_view, std::string_view> dart_library_of_file;
  // The package of each file of a language with CallRules::package_classes or package_scope that declares one.
  hashing::FlatHashMap<std::string_view, std::string_view> package_of_file;
  // The Dart libraries of the tree by the name a `package:` URI gives them: `<package>.lib.<path>` for the
  // library `<dirs>.<folder>.lib.<path>` (the module of a file under a package's lib/ folder), with the name its
  // pubspec.yaml states (ParsedFile::package_library), else the folder's.
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> dart_package_libraries;
  // The libraries each Dart file that exports some names (see ParsedFile::exported_libraries).
  hashing::FlatHashMap<std::string_view, const std::vector<ExportedLibrary>*> dart_exports_of_file;
  // The libraries each Dart file that imports some without a prefix imports (ParsedFile::imported_libraries).
  hashing::FlatHashMap<std::string_view, const std::vector<ExportedLibrary>*> dart_imports_of_file;

  // Per simple name of top-level functions: candidates by owner simple name, by owner, by file, by every
  // prefix of the qualified name that ends before a "." or "::", by language group (key "0", "1", "2") and
  // by kind (key "free" for functions that are not methods, "method" for methods) and by crate (the crate's
  // directory, `kNoCrate` for a function outside every crate).
  NamePositions by_owner_short;
  NamePositions by_owner;
  NamePositions by_file;
  NamePositions by_prefix;
  NamePositions by_group;
  NamePositions by_kind;
  NamePositions by_crate;

  // The positions under (name, key), or an empty span.
  static std::span<const std::uint32_t> positions(const NamePositions& index, std::string_view name,
                                                  std::string_view key);

  // The owner of a function of the tree (`function` is its qualified name), by its whole name and by its simple
  // name: the qualifier split_call_target gives, or the class of a PHP method named under it; none for a
  // function owned by no type or module. Worked out from the name, so a name no function bears gets an answer
  // too: callers ask only for functions.
  std::optional<std::string_view> owner_of(std::string_view function) const;
  std::optional<std::string_view> owner_short_of(std::string_view function) const;

  // The file of a function's record (see record_of), or null for a name no function bears.
  const std::string* file_of_function(std::string_view qualified_name) const;

  // The language group of a candidate: from its file's language, else from the shape of its name.
  std::uint8_t group_of_function(std::string_view qualified_name) const;

  // The key of a language group in `by_group`.
  static std::string_view group_key(std::uint8_t group);
  // The key of the functions that are not methods in `by_kind`.
  static constexpr std::string_view kFreeKind = "free";
  // The key of the methods in `by_kind`.
  static constexpr std::string_view kMethodKind = "method";
  // The key of the functions outside every crate in `by_crate`: no directory holds a NUL byte.
  static constexpr std::string_view kNoCrate = std::string_view("\0", 1);

  // The crate of a function's file, or null.
  const rust_workspace::RustCrate* crate_of_function(std::string_view qualified_name) const;

  // The call rules of a file's language; a file of no known language has the rules of none.
  const CallRules& rules_of(std::string_view file) const;
};

// Whether a C or C++ file is a source file (`.c`, `.cc`, `.cpp`, ...), not a header.
bool is_cpp_source_file(std::string_view path);

// The parameter families of `function`: the indexed ones (CallIndexes::cpp_parameters), else those read into
// `read`.
const CppParameterFamilies& cpp_parameters_of(const ParsedFunction& function, const CallIndexes& idx,
                                              CppParameterFamilies& read);

// Whether an include as written (`"parts.cc"`, `"test/parts.cc"`) names the file at `path`: its last components.
bool include_names(std::string_view include, std::string_view path);

// The scope path (see scope_path) of the class a C++ simple type name `simple` denotes from the function
// `caller`: the first class of that name declared in the caller's scopes, innermost first, the file's top
// scope last; none when none declares one.
std::optional<std::string_view> nearest_cpp_class(const CallIndexes& idx, std::string_view caller,
                                                  std::string_view simple);

// Builds the tables in one pass per table family over the functions, one over the files, one over the type
// relations, one over the fields and one over the declared types. `crates` (null when no crate is known)
// outlives the indexes.
CallIndexes build_call_indexes(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                               std::span<const TypeRelation> type_relations,
                               const rust_workspace::RustWorkspace* crates, std::span<const ParsedField> fields = {},
                               std::span<const ParsedClass> classes = {},
                               std::span<const ParsedConstant> constants = {});

// The tables `follow_import_binding` reads and nothing more (qualified names, the methods, the files' bindings,
// exports, modules and separators), for the resolvers that follow a name through the caller's imports.
CallIndexes build_import_indexes(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files);

// Whether a declared type's text names a type of the tree in any of its words (`Packet`, `Option<Packet>`).
bool names_tree_type(std::string_view type, const CallIndexes& idx);

// The function name index alone, for the resolvers that only need a name's unique candidate. Overload
// signatures are left out of every index: a call or a reference reaches the implementation, never a stub.
FunctionNameIndex build_function_name_index(std::span<const ParsedFunction> functions);

}  // namespace vantrel::ingest::call_edges
