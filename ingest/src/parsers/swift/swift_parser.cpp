#include "parsers/swift/swift_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/swift/swift_symbols.hpp"
#include "parsers/swift/swift_walk.hpp"

namespace vantrel::ingest::swift {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"swift"};
constexpr std::array<std::string_view, 2> kTestSuffixes = {"Tests.swift", "Test.swift"};

bool is_package_directory(std::string_view name) { return name == "Sources" || name == "Tests"; }

FileFacts swift_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  facts.is_test = is_test_path(path.stored, path.filename, kTestSuffixes);
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

// The text of a part as the module rule reads it: the root reads "/", "." and ".." stand as themselves.
std::string_view part_text(const PathPart& part) {
  switch (part.kind) {
    case PartKind::root: return "/";
    case PartKind::current: return ".";
    case PartKind::parent: return "..";
    case PartKind::normal: break;
  }
  return part.bytes;
}

std::optional<std::string_view> package_target(const RootedPath& path) {
  std::vector<std::string_view> parts;
  for (const PathPart& part : path.relative_parts()) {
    if (part.kind == PartKind::normal && !is_valid_utf8(part.bytes)) continue;
    parts.push_back(part_text(part));
  }
  const std::optional<std::string_view> root_name = plain_file_name(path.root_parts);
  if (root_name && is_package_directory(*root_name)) {
    if (parts.empty()) return std::nullopt;
    return parts.front();
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!is_package_directory(parts[i])) continue;
    if (i + 1 == parts.size()) return std::nullopt;
    return parts[i + 1];
  }
  return std::nullopt;
}

// The imported module: the last name-like child of the declaration (`import struct A.B` imports A.B).
std::optional<std::string_view> imported_name(const SwiftSymbols& k, TSNode node, std::string_view source) {
  std::optional<std::string_view> name;
  for_each_named_child(node, [&](TSNode child) {
    if (is_kind(child, k.identifier) || is_kind(child, k.navigation_expression) || is_kind(child, k.user_type)) {
      name = node_text(child, source);
    }
  });
  return name;
}

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The directive a line starts with, if it is one of conditional compilation: its length from `#`, else 0.
std::size_t conditional_directive_at(std::string_view line) {
  for (std::string_view keyword : {"#if", "#elseif", "#else", "#endif"}) {
    if (line.starts_with(keyword) && (line.size() == keyword.size() || !is_identifier_byte(line[keyword.size()]))) {
      return keyword.size();
    }
  }
  return 0;
}

// Whether the `#` at `at` starts an expansion of a freestanding macro written without arguments
// (`#_sourceLocation`, `#isolation`): the grammar reads a macro only with an argument list or a trailing
// closure, and one without either swallows the rest of the file into an error. The literals the grammar knows
// (`#line`, `#file` ...) and everything followed by `(`, `<` or `{` are no such expansion.
std::size_t argumentless_macro_at(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  if (end >= text.size() || !(is_identifier_byte(text[end]) && !(text[end] >= '0' && text[end] <= '9'))) return 0;
  while (end < text.size() && is_identifier_byte(text[end])) ++end;
  const std::string_view name = text.substr(at + 1, end - at - 1);
  for (std::string_view known : {"file", "fileID", "filePath", "line", "column", "function", "dsohandle", "if",
                                 "elseif", "else", "endif"}) {
    if (name == known) return 0;
  }
  std::size_t next = end;
  while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
  if (next < text.size() && (text[next] == '(' || text[next] == '<' || text[next] == '{')) return 0;
  return end - at;
}

// The declarations of the file's top level, and those the grammar read inside the regions it could not parse.
// Initialisers, deinitialisers and subscripts stand at the top level only where an error cut them off from
// their type.
void walk_swift_top_level(SwiftWalk& walk, TSNode node, std::vector<std::string>& imports) {
  const SwiftSymbols& k = walk.k;
  for_each_named_child(node, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.class_declaration) {
      walk_swift_node(walk, child, {});
    } else if (kind == k.protocol_declaration) {
      swift_protocol_info(walk, child, {});
    } else if (kind == k.function_declaration || kind == k.init_declaration || kind == k.deinit_declaration ||
               kind == k.subscript_declaration) {
      swift_function_info(walk, child, {}, kind != k.function_declaration);
    } else if (kind == k.import_declaration) {
      if (auto name = imported_name(k, child, walk.source)) imports.emplace_back(*name);
    } else if (ts_node_is_error(child)) {
      walk_swift_error_region(walk, child, {});
    }
  });
}

}  // namespace

std::string swift_module(const std::filesystem::path& file, const std::filesystem::path& root) {
  const RootedPath path = rooted_path(file.native(), root.native());
  const std::optional<std::string_view> target = package_target(path);
  const std::string_view stem = path.name ? file_stem(*path.name) : std::string_view{};
  if (target && path.name && is_valid_utf8(*path.name)) return std::string(*target) + "." + std::string(stem);
  return module_path_for_file(file, root, '.');
}

// Why the grammar is given another text:
// - Every line of conditional compilation (#if, #elseif, #else, #endif and its condition) is turned into blanks,
//   up to a comment that ends the line. The grammar reads these directives only where an expression may stand,
//   so a block of them in a type body becomes an error that takes the type's header with it and leaves its
//   members without an owner. Swift requires every branch to hold whole declarations, so with the directives
//   blanked each branch reads as members of the type around it: every branch is source a reader sees.
// - The `#` of a macro expansion without arguments becomes `_`, so that the grammar reads a plain name there.
std::optional<std::string> swift_grammar_text(std::string_view text) {
  std::optional<std::string> copy;
  const auto edit = [&](std::size_t at, char c) {
    if (!copy) copy.emplace(text);
    (*copy)[at] = c;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t first = start;
    while (first < end && (text[first] == ' ' || text[first] == '\t')) ++first;
    const std::string_view line = text.substr(first, end - first);
    if (!line.empty() && line.front() == '#' && conditional_directive_at(line) > 0) {
      std::size_t stop = end;
      for (std::size_t i = first; i + 1 < end; ++i) {
        if (text[i] == '/' && (text[i + 1] == '/' || text[i + 1] == '*')) {
          stop = i;
          break;
        }
      }
      for (std::size_t i = first; i < stop; ++i) {
        if (text[i] != '\r') edit(i, ' ');
      }
    } else {
      for (std::size_t at = text.find('#', first); at < end; at = text.find('#', at + 1)) {
        if (argumentless_macro_at(text, at) > 0) edit(at, '_');
      }
    }
    start = end + 1;
  }
  return copy;
}

std::unique_ptr<LanguageParser> make_swift_parser() { return std::make_unique<SwiftParser>(); }

std::string_view SwiftParser::name() const { return "swift"; }

std::span<const std::string_view> SwiftParser::extensions() const { return kExtensions; }

ParseResult SwiftParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                    std::string_view text) const {
  ParsedFile file = file_record(swift_file_facts(path, base), "swift", text);
  file.module = swift_module(path, base);
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  const SwiftSymbols& k = SwiftSymbols::get();  // checks the grammar before its first use
  // The edited copy only feeds the grammar; names are read from the original text at the same offsets.
  const std::optional<std::string> edited = swift_grammar_text(text);
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Swift, edited ? *edited : text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;
  SwiftWalk walk(k, text, file.module, file.path, result);
  walk_swift_top_level(walk, root, file.imports);
  merge_extensions_into_types(result);
  file.truncation = walk.nesting.truncation();
  file.syntax_errors = syntax_error_regions(root);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::swift
