/*
 * Turns the text of one HTML document into a ParseResult. The text is checked for UTF-8, stray
 * angle brackets are blanked in a copy, that copy is parsed, and the walk then fills the result
 * from the tree and the original text. The file record is built first and added last, after the
 * syntax errors and the walk.
 */
#include "parsers/html/html_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>

#include "parsers/html/html_symbols.hpp"
#include "parsers/html/html_text_guard.hpp"
#include "parsers/html/html_walk.hpp"
#include "parsers/shared/dotted_module_facts.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::html {
namespace {

constexpr std::array<std::string_view, 2> kExtensions = {"html", "htm"};

}  // namespace

std::unique_ptr<LanguageParser> make_html_parser() { return std::make_unique<HtmlParser>(); }

std::string_view HtmlParser::name() const { return "html"; }

std::span<const std::string_view> HtmlParser::extensions() const { return kExtensions; }

ParseResult HtmlParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                   std::string_view text) const {
  ParsedFile file = file_record(dotted_module_facts(path, base), "html", text);
  // Text that is not valid UTF-8 never reaches the grammar; the result is a skipped file carrying
  // the reason.
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  HtmlSymbols::get();  // checks the grammar before its first use
  // The grammar reads the guarded copy; every node's text is taken from the original at the same offsets.
  const std::optional<std::string> guarded = guard_stray_angle_brackets(text);
  // The guard returns nothing when no bracket is stray, and the original is then parsed without a
  // copy.
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Html, guarded ? std::string_view(*guarded) : text);
  // Without a tree the result is wholly empty, lacking even the file record.
  if (!tree) return {};
  ParseResult result;
  const TSNode root = ts_tree_root_node(tree.get());
  file.syntax_errors = syntax_error_regions(root);
  walk_html_document(root, text, result, file);
  // The record is moved from here, so this must stay after the walk that receives it.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::html
