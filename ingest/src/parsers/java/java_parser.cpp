/*
 * Parses one Java file into a file record and the records of its top-level types. `parse_text`
 * first builds the file record from the path and text, and returns early for content that is to be
 * skipped. Otherwise it parses the text, settles the module name and walks the root's children
 * once, handing type declarations to the builders, which share one context and write into the same
 * result. The file record is completed after that walk and moved into the result last.
 */
#include "parsers/java/java_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "parsers/java/java_context.hpp"
#include "parsers/java/java_type_walk.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::java {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"java"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

FileFacts java_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  // Maven and Gradle keep tests under src/test; nothing else marks a Java test file.
  facts.is_test = path.stored.starts_with("src/test/") || path.stored.find("/src/test/") != std::string::npos;
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

// The callbacks return true to go on and false to stop, so both loops end at the first package
// name found. For `package com.acme.app;` the result is "com.acme.app", a view into `source`; a
// file in the default package gives none.
std::optional<std::string_view> package_of(const JavaSymbols& k, TSNode root, std::string_view source) {
  std::optional<std::string_view> package;
  for_each_child(root, [&](TSNode child) {
    if (!is_kind(child, k.package_declaration)) return true;
    for_each_child(child, [&](TSNode name) {
      if (is_kind(name, k.identifier) || is_kind(name, k.scoped_identifier)) package = node_text(name, source);
      return !package.has_value();
    });
    return !package.has_value();
  });
  return package;
}

}  // namespace

std::unique_ptr<LanguageParser> make_java_parser() { return std::make_unique<JavaParser>(); }

std::string_view JavaParser::name() const { return "java"; }

std::span<const std::string_view> JavaParser::extensions() const { return kExtensions; }

ParseResult JavaParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                   std::string_view text) const {
  ParsedFile file = file_record(java_file_facts(path, base), "java", text);
  if (auto reason = content_skip_reason(text)) {
    file.module = std::string(file_stem(file.filename));
    return skipped_file(std::move(file), std::move(*reason));
  }
  const JavaSymbols& k = JavaSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Java, text);
  // Without a tree not even the file record is returned, unlike the skipped case above.
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());
  const std::optional<std::string_view> package = package_of(k, root, text);
  // The module must be settled before the context is built from it, since the type builders start
  // from the context's package.
  file.module = package ? std::string(*package) : dotted_directory_module(path, base);

  ParseResult result;
  JavaContext context(k, text, file.module, file.path, result);
  for_each_child(root, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    // Only direct children of the root are matched here; records take the same path as classes.
    if (kind == k.class_declaration || kind == k.record_declaration) {
      java_class_info(context, child, context.package);
    } else if (kind == k.interface_declaration) {
      java_interface_info(context, child, context.package);
    } else if (kind == k.enum_declaration) {
      java_enum_info(context, child, context.package);
    } else if (kind == k.import_declaration) {
      for_each_child(child, [&](TSNode name) {
        // The dotted name is kept without what surrounds it: `import java.util.List;` gives
        // "java.util.List", and `import java.util.*;` gives "java.util" because the asterisk is a
        // separate node.
        if (is_kind(name, k.scoped_identifier)) file.imports.emplace_back(node_text(name, text));
      });
    }
  });
  // Read only after the walk, as the type builders work with the same context.
  file.truncation = context.nesting.truncation();
  file.syntax_errors = syntax_error_regions(root);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::java
