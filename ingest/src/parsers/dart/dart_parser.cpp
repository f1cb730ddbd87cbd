#include "parsers/dart/dart_parser.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "parsers/dart/dart_context.hpp"
#include "parsers/dart/dart_functions.hpp"
#include "parsers/dart/dart_syntax.hpp"
#include "parsers/dart/dart_types.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::dart {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"dart"};
constexpr std::array<std::string_view, 1> kTestSuffixes = {"_test.dart"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"comment", "block_comment", "documentation_block_comment"};

// The root directory's name, leading dots removed: the package a `package:` URI of this tree names.
std::string root_package_name(const std::filesystem::path& root) {
  std::string name = file_name_text(root);
  name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
  return name;
}

// The prefix an import binds (`import 'package:http/http.dart' as http;`), if any: the identifier the import's
// specification writes after its URI (the names `show` and `hide` list sit inside combinators).
std::optional<std::string_view> import_prefix(const DartSymbols& k, TSNode directive, std::string_view source) {
  const TSNode import = ts_node_named_child(directive, 0);
  if (ts_node_is_null(import) || !is_kind(import, k.library_import)) return std::nullopt;
  std::optional<std::string_view> prefix;
  for_each_named_child(import, [&](TSNode specification) {
    if (!is_kind(specification, k.import_specification)) return;
    for_each_named_child(specification, [&](TSNode part) {
      if (is_kind(part, k.identifier)) prefix = node_text(part, source);
    });
  });
  return prefix;
}

// The module of the library file a relative URI, or a `package:` URI of the root's own package, names, when it
// lies in this tree; none otherwise. A `part of '<uri>'` file belongs to that module.
std::optional<std::string> tree_library_module(std::string_view uri, const std::filesystem::path& path,
                                          const std::filesystem::path& root) {
  if (uri.starts_with("package:")) {
    const std::string package = root_package_name(root);
    std::string module = dart_import_module(uri, package);
    if (module == uri) return std::nullopt;
    return module;
  }
  std::filesystem::path library = path.parent_path();
  std::string_view rest = uri;
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      if (!library.has_relative_path() || library.filename().empty()) return std::nullopt;
      library = library.parent_path();
    } else if (!segment.empty() && segment != ".") {
      library /= std::string(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  const RootedPath rooted = rooted_path(library.native(), root.native());
  if (!rooted.under) return std::nullopt;
  return module_path_for_file(library, root, '.');
}

std::string dart_module(const DartSymbols& k, TSNode root, std::string_view source, const std::filesystem::path& path,
                        const std::filesystem::path& base) {
  const TSNode directive = first_named_child_of_kind(root, k.part_of_directive);
  if (!ts_node_is_null(directive)) {
    if (std::optional<std::string> uri = dart_uri_text(k, directive, source)) {
      const std::string_view trimmed = trim_unicode_space(*uri);
      if (!trimmed.empty() && !trimmed.starts_with("dart:")) {
        if (auto module = tree_library_module(trimmed, path, base)) return std::move(*module);
      }
    }
  }
  return module_path_for_file(path, base, '.');
}

// The library an import's URI names, as a prefixed call records it (see ImportPrefix); empty when the
// directive writes no URI.
std::string prefixed_library(const std::optional<std::string>& uri, const std::filesystem::path& path,
                             const std::filesystem::path& root) {
  if (!uri) return {};
  const std::string_view text = trim_unicode_space(*uri);
  if (text.empty()) return {};
  if (!text.starts_with("dart:")) {
    if (std::optional<std::string> module = tree_library_module(text, path, root)) return std::move(*module);
  }
  constexpr std::string_view kPackage = "package:";
  if (text.starts_with(kPackage)) {
    const std::string_view rest = text.substr(kPackage.size());
    return dart_import_module(text, rest.substr(0, rest.find('/')));
  }
  return std::string(text);
}

// The library an export or import directive names and the names its combinators let through: `show a, b`
// keeps only those (several `show`s keep the names each lists), `hide c` leaves c out. An export's combinators
// are children of its `library_export`, an import's of its specification.
ExportedLibrary exported_library(const DartSymbols& k, TSNode directive, std::string_view source,
                                 std::string library) {
  ExportedLibrary exported{std::move(library), std::nullopt, {}};
  TSNode holder = ts_node_named_child(directive, 0);
  if (is_kind(holder, k.library_import)) holder = first_named_child_of_kind(holder, k.import_specification);
  if (ts_node_is_null(holder)) return exported;
  for_each_named_child(holder, [&](TSNode combinator) {
    if (!is_kind(combinator, k.combinator) || ts_node_child_count(combinator) == 0) return;
    const std::string_view keyword = ts_node_type(ts_node_child(combinator, 0));
    std::vector<std::string> names;
    for_each_named_child(combinator, [&](TSNode name) {
      if (is_kind(name, k.identifier)) names.emplace_back(node_text(name, source));
    });
    if (keyword == "hide") {
      exported.hidden.insert(exported.hidden.end(), names.begin(), names.end());
    } else if (keyword == "show") {
      if (exported.shown) {
        std::erase_if(names, [&](const std::string& name) {
          return std::find(exported.shown->begin(), exported.shown->end(), name) == exported.shown->end();
        });
      }
      exported.shown = std::move(names);
    }
  });
  return exported;
}

// Binds `prefix` to `library`. Imports may share a prefix, and a call through it may then go into any of their
// libraries: such a prefix names none, and its calls are resolved by name alone.
void bind_prefix(DartContext& context, std::string_view prefix, std::string library) {
  for (ImportPrefix& bound : context.import_prefixes) {
    if (bound.prefix == prefix) {
      bound.library.clear();
      return;
    }
  }
  context.import_prefixes.push_back({std::string(prefix), std::move(library)});
}

// A top-level `const` or `final` variable list; its modifier and type are the siblings before it.
void top_level_constants(DartContext& context, TSNode modifier, TSNode list, std::uint32_t line) {
  const DartSymbols& k = context.k;
  std::optional<std::string> type;
  const std::uint32_t from = ts_node_end_byte(modifier);
  const std::uint32_t to = ts_node_start_byte(list);
  if (to > from) {
    const std::string_view text = trim_unicode_space(context.source.substr(from, to - from));
    if (!text.empty() && is_valid_utf8(text)) type = std::string(text);
  }
  for_each_child(list, [&](TSNode item) {
    if (!ts_node_is_named(item)) return;
    const TSNode name = first_named_child_of_kind(item, k.identifier);
    if (ts_node_is_null(name)) return;
    ParsedConstant constant;
    constant.name = std::string(node_text(name, context.source));
    constant.qualified_name = dart_qualified_name(context.module, constant.name);
    constant.kind = "constant";
    constant.visibility = dart_visibility(constant.name);
    constant.file_path = std::string(context.file_path);
    constant.type_annotation = type;
    const TSNode value = ts_node_named_child(item, ts_node_named_child_count(item) - 1);
    if (!ts_node_eq(value, name)) constant.value_preview = dart_preview_text(node_text(value, context.source));
    constant.line_number = line;
    context.result.constants.push_back(std::move(constant));
  });
}

void type_alias(DartContext& context, TSNode alias) {
  const DartSymbols& k = context.k;
  const TSNode name = first_named_child_of_kind(alias, k.type_identifier);
  if (ts_node_is_null(name)) return;
  ParsedConstant constant;
  constant.name = std::string(node_text(name, context.source));
  constant.qualified_name = dart_qualified_name(context.module, constant.name);
  constant.kind = "type_alias";
  constant.visibility = dart_visibility(constant.name);
  constant.file_path = std::string(context.file_path);
  for_each_child(alias, [&](TSNode child) {
    if (constant.value_preview || ts_node_eq(child, name)) return;
    if (is_kind(child, k.function_type) || is_kind(child, k.type_identifier)) {
      constant.value_preview = dart_preview_text(node_text(child, context.source));
    }
  });
  constant.line_number = ts_node_start_point(alias).row + 1;
  context.result.constants.push_back(std::move(constant));
}

// The grammar lists a top-level declaration's parts as siblings of the program: a signature and its body, or
// a modifier, a type and a variable list. The walk pairs them up as they come.
void walk_top_level(DartContext& context, TSNode root, ParsedFile& file, std::string_view package,
                    const std::filesystem::path& path, const std::filesystem::path& base) {
  const DartSymbols& k = context.k;
  TSNode signature{};  // a function, getter or setter signature whose body may follow
  TSNode modifier{};   // the `const` or `final` of a variable list that follows
  std::uint32_t declaration_line = 0;
  auto flush_signature = [&](TSNode body) {
    if (!ts_node_is_null(signature)) dart_signature_function(context, signature, body, {}, false);
    signature = TSNode{};
  };
  for_each_child(root, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.function_body) {
      flush_signature(child);
      return;
    }
    if (!ts_node_is_named(child)) {
      if (ts_node_type(child) == std::string_view("late") && ts_node_is_null(modifier)) {
        declaration_line = ts_node_start_point(child).row + 1;
      }
      return;
    }
    flush_signature(TSNode{});
    if (kind == k.const_builtin || kind == k.final_builtin) {
      if (ts_node_is_null(modifier) && declaration_line == 0) declaration_line = ts_node_start_point(child).row + 1;
      modifier = child;
      return;
    }
    if (kind == k.static_final_declaration_list || kind == k.initialized_identifier_list) {
      if (!ts_node_is_null(modifier)) top_level_constants(context, modifier, child, declaration_line);
    } else if (kind == k.class_definition) {
      dart_class_info(context, child, "class");
    } else if (kind == k.mixin_declaration) {
      dart_class_info(context, child, "mixin");
    } else if (kind == k.extension_declaration) {
      dart_class_info(context, child, "extension");
    } else if (kind == k.extension_type_declaration) {
      dart_class_info(context, child, "extension_type");
    } else if (kind == k.enum_declaration) {
      dart_enum_info(context, child);
    } else if (kind == k.function_signature || kind == k.getter_signature || kind == k.setter_signature) {
      signature = child;
    } else if (kind == k.import_or_export) {
      if (std::optional<std::string> uri = dart_uri_text(k, child, context.source); uri && !uri->empty()) {
        file.imports.push_back(dart_import_module(*uri, package));
      }
      if (std::optional<std::string_view> prefix = import_prefix(k, child, context.source)) {
        bind_prefix(context, *prefix, prefixed_library(dart_uri_text(k, child, context.source), path, base));
      } else if (std::string library = prefixed_library(dart_uri_text(k, child, context.source), path, base);
                 !library.empty()) {
        const bool is_export = is_kind(ts_node_named_child(child, 0), k.library_export);
        (is_export ? file.exported_libraries : file.imported_libraries)
            .push_back(exported_library(k, child, context.source, std::move(library)));
      }
    } else if (kind == k.type_alias) {
      type_alias(context, child);
    } else {
      return;  // a type between a modifier and its variable list keeps the modifier
    }
    modifier = TSNode{};
    declaration_line = 0;
  });
  flush_signature(TSNode{});
}

FileFacts dart_file_facts(const std::filesystem::path& path, const std::filesystem::path& base, std::string module) {
  RootedPath rooted = rooted_path(path.native(), base.native());
  FileFacts facts;
  facts.is_test = is_test_path(rooted.stored, rooted.filename, kTestSuffixes);
  facts.module = std::move(module);
  facts.path = std::move(rooted.stored);
  facts.filename = std::move(rooted.filename);
  return facts;
}

}  // namespace

std::unique_ptr<LanguageParser> make_dart_parser() { return std::make_unique<DartParser>(); }

std::string_view DartParser::name() const { return "dart"; }

std::span<const std::string_view> DartParser::extensions() const { return kExtensions; }

ParseResult DartParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                   std::string_view text) const {
  // A generated or minified file, and one that is not UTF-8, is recorded, not mined, as in every other
  // language; it is not parsed, so its module is that of its own path even when it is part of another library.
  std::optional<std::string> reason;
  if (!is_valid_utf8(text)) reason = std::string(kNotUtf8Reason);
  else reason = content_skip_reason(text);
  if (reason) {
    ParsedFile file = file_record(dart_file_facts(path, base, module_path_for_file(path, base, '.')), "dart", text);
    return skipped_file(std::move(file), std::move(*reason));
  }
  const DartSymbols& k = DartSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Dart, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParsedFile file = file_record(dart_file_facts(path, base, dart_module(k, root, text, path, base)), "dart", text);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  file.syntax_errors = syntax_error_regions(root);
  const std::string package = file.module.substr(0, file.module.find('.'));

  ParseResult result;
  DartContext context{k, text, file.module, file.path, result};
  context.root = root;
  walk_top_level(context, root, file, package, path, base);
  mark_flutter_widgets(result);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::dart
