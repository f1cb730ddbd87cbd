/*
 * Turns the text of one style sheet into a ParseResult. parse_text builds the file record, checks
 * the encoding, parses, and lets walk_css_sheet work on the result and the file record before that
 * record is added.
 */
#include "parsers/css/css_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <string>

#include "parsers/css/css_symbols.hpp"
#include "parsers/css/css_walk.hpp"
#include "parsers/shared/dotted_module_facts.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::css {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"css"};

}  // namespace

std::unique_ptr<LanguageParser> make_css_parser() { return std::make_unique<CssParser>(); }

std::string_view CssParser::name() const { return "css"; }

std::span<const std::string_view> CssParser::extensions() const { return kExtensions; }

ParseResult CssParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                  std::string_view text) const {
  ParsedFile file = file_record(dotted_module_facts(path, base), "css", text);
  // Invalid UTF-8 ends here, before any parsing, with a skipped file that carries the reason.
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  CssSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Css, text);
  // Without a tree the result is empty, and the file record built above is dropped too.
  if (!tree) return {};
  ParseResult result;
  const TSNode root = ts_tree_root_node(tree.get());
  walk_css_sheet(root, text, result, file);
  file.syntax_errors = syntax_error_regions(root);
  // The move must follow the walk and the syntax errors, which both use `file`.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::css
