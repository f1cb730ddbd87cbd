/*
 * Holds constant facts about each language and answers lookups by file path or by language name. A
 * path's extension gives a language name, that name finds the language's entry, and the entry
 * holds the call rules, import rules, builtins and parser factory. Plain strings join these steps,
 * so a name in the extension rows must be spelled exactly as in its entry: a mismatch still
 * compiles and ends in the fallback rules. The entries view the arrays defined before them instead
 * of copying them. All of it is constant data, so lookups need no set-up call and no locking.
 */
#include "parsers/registry/language_table.hpp"

#include <algorithm>

#include "parsers/agc/agc_parser.hpp"
#include "parsers/cpp/cpp_parser.hpp"
#include "parsers/csharp/csharp_parser.hpp"
#include "parsers/css/css_parser.hpp"
#include "parsers/dart/dart_parser.hpp"
#include "parsers/go/go_parser.hpp"
#include "parsers/html/html_parser.hpp"
#include "parsers/java/java_parser.hpp"
#include "parsers/julia/julia_parser.hpp"
#include "parsers/php/php_parser.hpp"
#include "parsers/python/python_parser.hpp"
#include "parsers/r/r_parser.hpp"
#include "parsers/rust/rust_parser.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/swift/swift_parser.hpp"
#include "parsers/typescript/typescript_parser.hpp"

namespace vantrel::ingest {
namespace {

using Names = std::string_view;

// The extension arrays say per language what EXTENSION_LANGUAGES says per extension, and no check
// ties the two together. A new extension goes in both places, and kExtensionCount in the header
// grows with it. The arrays must keep static storage, because the spans in the table point into
// them.
constexpr Names kRustExtensions[] = {"rs"};
constexpr Names kPythonExtensions[] = {"py", "pyi"};
constexpr Names kTypeScriptExtensions[] = {"ts", "tsx"};
constexpr Names kJavaScriptExtensions[] = {"js", "jsx", "mjs"};
constexpr Names kGoExtensions[] = {"go"};
constexpr Names kJavaExtensions[] = {"java"};
constexpr Names kCSharpExtensions[] = {"cs"};
// "h" is listed under C and left out of the C++ array, which agrees with its row in
// EXTENSION_LANGUAGES. Its second language is stated in SHARED_HEADERS, so adding it to the C++
// array as well would make two entries claim it.
constexpr Names kCExtensions[] = {"c", "h"};
constexpr Names kCppExtensions[] = {"cpp", "cc", "cxx", "hpp", "hh", "hxx"};
constexpr Names kSwiftExtensions[] = {"swift"};
constexpr Names kPhpExtensions[] = {"php"};
constexpr Names kHtmlExtensions[] = {"html", "htm"};
constexpr Names kCssExtensions[] = {"css"};
constexpr Names kDartExtensions[] = {"dart"};
constexpr Names kJuliaExtensions[] = {"jl"};
constexpr Names kAgcExtensions[] = {"agc"};
// Both cases are listed because extensions are compared exactly: with "r" alone, `model.R` would
// have no language.
constexpr Names kRExtensions[] = {"R", "r"};

// The names stand bare, without a type or path, so "new" or "get" does not tell whose method it
// is. Rust's entry leaves definitions_shadow_builtins off; Python, TypeScript, JavaScript and Go
// turn it on.
constexpr Names kRustBuiltins[] = {
    "len", "is_empty", "contains", "get", "insert", "remove", "push", "pop", "clear", "extend", "iter", "next",
    "collect", "map", "filter", "with_capacity", "reserve", "clone", "to_string", "to_owned", "from", "into",
    "as_ref", "as_mut", "new", "default", "fmt", "eq", "ne", "cmp", "partial_cmp", "hash", "deref", "drop",
    "unwrap", "expect", "ok", "err", "map_err", "unwrap_or", "unwrap_or_else", "unwrap_or_default", "write",
    "writeln", "set"};
// Builtin functions and types stand beside methods of strings, lists and dictionaries. Several,
// such as "get", "update" and "format", are also likely names for a project's own functions, which
// is where the entry's definitions_shadow_builtins rule matters.
constexpr Names kPythonBuiltins[] = {
    "len", "str", "int", "float", "bool", "list", "dict", "set", "tuple", "print", "isinstance", "issubclass",
    "type", "range", "enumerate", "zip", "map", "filter", "sorted", "reversed", "any", "all", "min", "max", "sum",
    "abs", "round", "hash", "id", "repr", "super", "getattr", "setattr", "hasattr", "delattr", "callable", "iter",
    "next", "open", "format", "append", "extend", "update", "pop", "get", "keys", "values", "items", "join",
    "split", "strip", "replace", "startswith", "endswith"};
// The TypeScript and JavaScript entries both view this one array, so a change here affects both
// languages.
constexpr Names kScriptBuiltins[] = {
    "push", "pop", "shift", "unshift", "map", "filter", "reduce", "forEach", "find", "findIndex", "some", "every",
    "includes", "indexOf", "slice", "splice", "concat", "join", "flat", "flatMap", "sort", "reverse", "keys",
    "values", "entries", "assign", "freeze", "hasOwnProperty", "toString", "valueOf", "trim", "split", "replace",
    "match", "test", "search", "startsWith", "endsWith", "substring", "toLowerCase", "toUpperCase", "then",
    "catch", "finally", "resolve", "reject", "log", "warn", "error", "info", "debug", "addEventListener",
    "removeEventListener", "querySelector", "getElementById", "createElement"};
// Predeclared functions are mixed with method and package function names such as "Error" and
// "Sprintf". Go names are case-sensitive, so "print" and "Print" are two different names and
// neither is a duplicate.
constexpr Names kGoBuiltins[] = {
    "len", "cap", "append", "copy", "delete", "make", "new", "close", "panic", "recover", "print", "println",
    "Error", "String", "Format", "Sprintf", "Fprintf", "Errorf", "Printf", "Println", "Print", "Fprintln",
    "Fprint", "Fatal", "Fatalf", "Fatalln"};
constexpr Names kJavaBuiltins[] = {
    "toString", "equals", "hashCode", "compareTo", "getClass", "notify", "notifyAll", "wait", "clone", "finalize",
    "length", "size", "get", "set", "add", "remove", "contains", "isEmpty", "put", "keySet", "values", "entrySet",
    "iterator", "next", "hasNext", "clear", "stream", "map", "filter", "collect", "forEach", "reduce", "flatMap",
    "sorted", "distinct", "limit", "println", "printf", "print", "format", "read", "write", "close", "flush"};
constexpr Names kCSharpBuiltins[] = {
    "ToString", "Equals", "GetHashCode", "CompareTo", "GetType", "ReferenceEquals", "MemberwiseClone", "Count",
    "Add", "Remove", "Contains", "Clear", "Insert", "ContainsKey", "TryGetValue", "Keys", "Values", "IndexOf",
    "CopyTo", "Any", "All", "Select", "Where", "FirstOrDefault", "First", "LastOrDefault", "Last", "Single",
    "SingleOrDefault", "ToList", "ToArray", "ToDictionary", "OrderBy", "OrderByDescending", "GroupBy", "Sum",
    "Max", "Min", "Average", "Aggregate", "Write", "WriteLine", "ReadLine", "Read", "Format", "Close", "Dispose",
    "Flush"};
// The C list is the head of the C++ list.
#define VANTREL_C_BUILTINS                                                                                      \
  "printf", "fprintf", "sprintf", "snprintf", "scanf", "sscanf", "puts", "fputs", "fgets", "getchar", "putchar", \
      "malloc", "calloc", "realloc", "free", "exit", "abort", "atexit", "atoi", "atof", "memcpy", "memset",      \
      "memmove", "memcmp", "strlen", "strcmp", "strncmp", "strcpy", "strncpy", "strcat", "strstr", "strchr",     \
      "assert", "fopen", "fclose", "fread", "fwrite", "fseek", "ftell"
// The macro pastes the same literals into this array and the next, so a name added to the macro
// reaches both C and C++. A name meant for C++ alone goes after the macro in kCppBuiltins.
constexpr Names kCBuiltins[] = {VANTREL_C_BUILTINS};
// Besides functions this holds stream objects such as "cout" and the cast keywords, whose use
// `static_cast<T>(x)` has the shape of a call. The #undef has to stay below this array, since the
// macro is expanded here.
constexpr Names kCppBuiltins[] = {
    VANTREL_C_BUILTINS, "size", "empty", "begin", "end", "cbegin", "cend", "rbegin", "rend", "push_back",
    "pop_back", "emplace_back", "push_front", "pop_front", "emplace_front", "insert", "erase", "find", "count",
    "at", "front", "back", "data", "c_str", "resize", "reserve", "clear", "swap", "shrink_to_fit", "move", "forward",
    "make_shared", "make_unique", "get", "reset", "cout", "cerr", "endl", "static_cast", "dynamic_cast",
    "reinterpret_cast", "const_cast"};
#undef VANTREL_C_BUILTINS
// Type names appear beside functions because Swift writes a conversion as a call on the type, as
// in `Int(text)`.
constexpr Names kSwiftBuiltins[] = {
    "print", "String", "Int", "Float", "Double", "Bool", "Array", "Dictionary", "Optional", "Range", "Result",
    "Error", "fatalError", "preconditionFailure", "assert", "precondition", "abs", "min", "max"};
constexpr Names kPhpBuiltins[] = {
    "array", "count", "strlen", "isset", "empty", "unset", "print", "echo", "var_dump", "print_r", "gettype",
    "is_array", "is_string", "is_int", "is_bool", "is_null", "is_object", "is_callable", "trim", "explode",
    "implode", "str_replace", "preg_match", "json_encode", "json_decode", "in_array", "array_keys",
    "array_values", "array_map", "array_filter", "array_merge", "sprintf", "printf", "fopen", "fclose", "fread",
    "fwrite", "file_get_contents", "file_put_contents"};
// The "!" is part of a Julia function's name, so "push!" keeps it.
constexpr Names kJuliaBuiltins[] = {
    "include", "println", "error", "throw", "length", "size", "push!", "pop!", "sqrt", "abs", "min", "max",
    "clamp", "typeof", "convert", "collect", "isempty", "isnothing", "zeros", "ones", "rand", "get", "haskey",
    "keys", "values", "getindex", "setindex!"};
constexpr Names kAgcBuiltins[] = {"Q",        "A",       "L",        "Z",      "BANKCALL", "POSTJUMP", "ISWCALL",
                                  "INTPRET",  "PHASCHNG", "TASKOVER", "FINDVAC", "NOVAC",    "WAITLIST"};
// These feed methods_of_every_value in Dart's call rules, not its builtins: that entry's builtins
// are kNone.
constexpr Names kDartObjectMethods[] = {"toString", "noSuchMethod"};

// An empty span for entries without a builtin list (html, css, dart and r). Looping over it does
// nothing, so readers need no null check.
constexpr std::span<const Names> kNone{};

}  // namespace

// The size is fixed by kExtensionCount. One row too many fails to compile, but one too few
// compiles and leaves a pair of empty strings at the end. A constexpr variable would normally be
// private to this source file; the extern declaration in the included header is what lets other
// files link to it.
constexpr std::array<std::pair<std::string_view, std::string_view>, kExtensionCount> EXTENSION_LANGUAGES = {{
    {"rs", "rust"},    {"py", "python"},   {"pyi", "python"},    {"ts", "typescript"}, {"tsx", "typescript"},
    {"js", "javascript"}, {"jsx", "javascript"}, {"mjs", "javascript"}, {"go", "go"}, {"java", "java"},
    {"cs", "csharp"},  {"c", "c"},         {"h", "c"},           {"cpp", "cpp"},       {"cc", "cpp"},
    {"cxx", "cpp"},    {"hpp", "cpp"},     {"hh", "cpp"},        {"hxx", "cpp"},       {"swift", "swift"},
    {"php", "php"},    {"html", "html"},   {"htm", "html"},      {"css", "css"},       {"dart", "dart"},
    {"jl", "julia"},   {"agc", "agc"},     {"R", "r"},           {"r", "r"},
}};

// Each language's parser fills in `make_parser` when it joins the build.
constexpr std::array<LanguageEntry, kLanguageCount> LANGUAGE_ENTRIES = {{
    {"rust", kRustExtensions, "::", "::", kRustBuiltins, rust::make_rust_parser, 0, {.crates = true},
     {.scoped = ImportRules::Scoped::crate_paths}},
    {"python", kPythonExtensions, ".", ".", kPythonBuiltins, python::make_python_parser, 2,
      {.binds_every_module_name = true, .definitions_shadow_builtins = true},
      {.scoped = ImportRules::Scoped::package_dots, .file_prefixes = ImportRules::Prefixes::any}},
    {"typescript", kTypeScriptExtensions, "/", "/", kScriptBuiltins, typescript::make_typescript_parser, 1,
      {.binds_every_module_name = true, .few_unknown_receiver_guesses = true, .definitions_shadow_builtins = true,
       .references_through_imports = true},
      {.package_specifiers = true}},
    {"javascript", kJavaScriptExtensions, "/", "/", kScriptBuiltins, typescript::make_javascript_parser, 1,
      {.binds_every_module_name = true, .few_unknown_receiver_guesses = true, .definitions_shadow_builtins = true,
       .references_through_imports = true},
      {.package_specifiers = true}},
    {"go", kGoExtensions, "/", "/", kGoBuiltins, go::make_go_parser, 1,
      {.binds_every_module_name = true, .few_unknown_receiver_guesses = true, .definitions_shadow_builtins = true,
       .package_scope = true},
      {.module_prefixes = ImportRules::Prefixes::whole_or_parent}},
    {"java", kJavaExtensions, ".", ".", kJavaBuiltins, java::make_java_parser, 2,
     {.few_language_guesses = true, .package_classes = true},
     {.module_prefixes = ImportRules::Prefixes::whole_or_parent}},
    {"csharp", kCSharpExtensions, ".", ".", kCSharpBuiltins, csharp::make_csharp_parser, 2,
      {.few_unknown_receiver_guesses = true, .receivers = CallRules::Receivers::csharp},
      {.module_prefixes = ImportRules::Prefixes::whole_or_parent}},
    {"c", kCExtensions, "/", "/", kCBuiltins, cpp::make_c_parser, 0, {},
     {.by_path = true, .path_from_root = false, .nested_modules = true}},
    {"cpp", kCppExtensions, "/", "::", kCppBuiltins, cpp::make_cpp_parser, 0,
      {.dotted_calls_on_values = true, .few_language_guesses = true, .library_namespace = "std",
       .receivers = CallRules::Receivers::cpp},
      {.by_path = true, .path_from_root = false, .nested_modules = true}},
    {"swift", kSwiftExtensions, ".", ".", kSwiftBuiltins, swift::make_swift_parser, 2,
      {.dotted_calls_on_values = true, .few_language_guesses = true, .package_targets = true},
      {.module_prefixes = ImportRules::Prefixes::whole_or_parent, .nested_modules = true}},
    {"php", kPhpExtensions, "\\", "\\", kPhpBuiltins, php::make_php_parser, 2,
      {.guesses_within_one_family = true, .receivers = CallRules::Receivers::php},
     {.module_prefixes = ImportRules::Prefixes::whole_or_parent, .nested_modules = true}},
    {"html", kHtmlExtensions, ".", ".", kNone, html::make_html_parser, 1, {},
     {.by_path = true, .absolute_path_from_folder = true}},
    {"css", kCssExtensions, ".", ".", kNone, css::make_css_parser, 1, {},
     {.by_path = true, .absolute_path_from_folder = true, .implied_extension = ".css"}},
    {"dart", kDartExtensions, ".", ".", kNone, dart::make_dart_parser, 2,
      {.few_language_guesses = true,
       .libraries = true,
       .methods_of_every_value = kDartObjectMethods,
       .receivers = CallRules::Receivers::dart},
      {.by_path = true, .file_prefixes = ImportRules::Prefixes::any, .manifest_packages = true}},
    {"julia", kJuliaExtensions, ".", ".", kJuliaBuiltins, julia::make_julia_parser, 2, {.multiple_dispatch = true},
     {.by_path = true}},
    {"agc", kAgcExtensions, "/", "/", kAgcBuiltins, agc::make_agc_parser, 2, {},
     {.module_prefixes = ImportRules::Prefixes::whole, .file_prefixes = ImportRules::Prefixes::whole}},
    {"r", kRExtensions, ".", ".", kNone, r::make_r_parser, 2, {.dotted_names = true, .own_package_first = true}, {.by_path = true}},
}};

// `alone` repeats the language that EXTENSION_LANGUAGES gives "h", so the two must change
// together.
constexpr SharedExtension SHARED_HEADERS = {"h", "c", "cpp"};

namespace {

// The rules of a name the table does not know: no call rule applies, imports take the defaults.
constexpr CallRules kNoCallRules{};
// With these defaults by_path is false, path_from_root is true, module prefixes are tried in full
// and file prefixes not at all. It lives at namespace scope because import_rules_of returns a
// reference to it.
constexpr ImportRules kDefaultImportRules{};

}  // namespace

// Looks at the path alone, so `util.h` gives "c" even in a tree with C++ sources; applying
// SHARED_HEADERS is left to code that knows the whole tree. The returned view points at a literal
// in the table, not into `path`, and stays valid after `path` is gone.
std::optional<std::string_view> language_of_path(std::string_view path) {
  const std::optional<std::string_view> extension = path_extension(path);
  if (!extension) return std::nullopt;
  for (const auto& [known, language] : EXTENSION_LANGUAGES) {
    // The keys carry no leading dot, so the extension must come without one: "tsx" matches and
    // gives "typescript", while ".tsx" would match no row.
    if (known == *extension) return language;
  }
  // An extension without a row, such as "txt" or the upper-case "RS", gives the same result as a
  // path without an extension.
  return std::nullopt;
}

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// deleted. The scan covers at most 17 entries.
const LanguageEntry* language_entry(std::string_view name) {
  // The loop variable must stay a reference: with a copy, the address returned below would be that
  // of a local that is gone after the return.
  for (const LanguageEntry& entry : LANGUAGE_ENTRIES) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// False for an unknown name, through the default rules. It is also false for TypeScript and
// JavaScript, whose relative imports are covered by package_specifiers instead.
bool imports_by_path(std::string_view name) { return import_rules_of(name).by_path; }

// An unknown name and a language whose entry has empty call rules, such as "c" or "html", give
// equal results. A caller that must tell them apart should test language_entry for null.
const CallRules& call_rules_of(std::string_view name) {
  const LanguageEntry* entry = language_entry(name);
  // Both branches are const lvalues of the same type, so the reference binds to the stored object.
  // A branch that produced a temporary would leave the caller with a dangling reference.
  return entry == nullptr ? kNoCallRules : entry->call_rules;
}

// Fields an entry does not name keep the struct's defaults. For "c" the result has by_path true
// and path_from_root false as written, yet module_prefixes is still Prefixes::any, so changing a
// default in the header also changes the entries that leave it out.
const ImportRules& import_rules_of(std::string_view name) {
  const LanguageEntry* entry = language_entry(name);
  return entry == nullptr ? kDefaultImportRules : entry->import_rules;
}

}  // namespace vantrel::ingest
