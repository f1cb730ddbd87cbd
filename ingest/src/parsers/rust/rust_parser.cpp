#include "parsers/rust/rust_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "parsers/rust/rust_file_facts.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/rust/rust_walk.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::rust {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"rs"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

}  // namespace

std::unique_ptr<LanguageParser> make_rust_parser() { return std::make_unique<RustParser>(); }

std::string_view RustParser::name() const { return "rust"; }

std::span<const std::string_view> RustParser::extensions() const { return kExtensions; }

ParseResult RustParser::parse_file(const std::filesystem::path& path, const std::filesystem::path& base) const {
  const std::optional<std::string> text = read_source_file(path);
  if (!text) return {};
  return parse_text(path, base, *text);
}

ParseResult RustParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                   std::string_view text) const {
  if (!is_valid_utf8(text)) return {};
  RustFileFacts facts = rust_file_facts(path, base);
  ParsedFile file;
  file.path = std::move(facts.path);
  file.filename = std::move(facts.filename);
  file.module = std::move(facts.module);
  file.language = "rust";
  file.loc = line_count(text);
  file.is_test = facts.is_test;

  ParseResult result;
  if (const auto reason = content_skip_reason(text)) {
    file.skip_reason = *reason;
    result.files.push_back(std::move(file));
    return result;
  }
  RustSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Rust, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  walk_rust_node(root, RustWalkStart{text, file.module, file.path, file.is_test}, file, result);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::rust
