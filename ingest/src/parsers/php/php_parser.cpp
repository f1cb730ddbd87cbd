/*
 * Turns the text of one PHP file into a ParseResult. The file record is built first, with a module
 * derived from the path, and text that is not UTF-8 goes no further than that record. Otherwise
 * the text is parsed, a namespace declared in the semicolon form replaces the path's module, and
 * the walk collects the records. Truncation and syntax errors are then noted on the file record,
 * which joins the result last.
 */
#include "parsers/php/php_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>

#include "parsers/php/php_symbols.hpp"
#include "parsers/php/php_walk.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::php {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"php"};
constexpr std::array<std::string_view, 1> kTestSuffixes = {"Test.php"};

FileFacts php_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  // Must come before the two moves below, which empty the strings it reads.
  facts.is_test = is_test_path(path.stored, path.filename, kTestSuffixes);
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

// The file-wide namespace: the first `namespace X;` among the root's children (blocks with a body passed
// over). None when there is none, or when that declaration has no name.
std::optional<std::string_view> file_namespace(const PhpSymbols& k, TSNode root, std::string_view source) {
  // A view into `source`, so it is usable only while those bytes live.
  std::optional<std::string_view> found;
  for_each_child(root, [&](TSNode child) {
    if (!is_kind(child, k.namespace_definition)) return true;
    if (!ts_node_is_null(ts_node_child_by_field_id(child, k.field_body))) return true;
    const TSNode name = ts_node_child_by_field_id(child, k.field_name);
    if (!ts_node_is_null(name)) found = node_text(name, source);
    return false;
  });
  return found;
}

}  // namespace

std::unique_ptr<LanguageParser> make_php_parser() { return std::make_unique<PhpParser>(); }

std::string_view PhpParser::name() const { return "php"; }

std::span<const std::string_view> PhpParser::extensions() const { return kExtensions; }

ParseResult PhpParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                  std::string_view text) const {
  ParsedFile file = file_record(php_file_facts(path, base), "php", text);
  file.module = module_path_for_file(path, base, '\\');
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  const PhpSymbols& k = PhpSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Php, text);
  // The file record built above is dropped too, unlike for text that is not UTF-8.
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());
  // Has to precede the walk, which is handed the module: with `namespace App\Http;` it gets
  // `App\Http`, not the path's module.
  if (auto declared = file_namespace(k, root, text)) file.module = std::string(*declared);

  ParseResult result;
  PhpWalk walk(k, text, file.path, result, file);
  walk_php_node(walk, root, file.module);
  file.truncation = walk.nesting.truncation();
  file.syntax_errors = syntax_error_regions(root);
  // The move comes last because the lines above still use `file`.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::php
