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
#include "parsers/shared/file_record.hpp"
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
  ParsedFile file = file_record(rust_file_facts(path, base), "rust", text);
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  if (auto reason = content_skip_reason(text)) return skipped_file(std::move(file), std::move(*reason));
  RustSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Rust, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;

  walk_rust_node(root, RustWalkStart{text, file.module, file.path, file.is_test}, file, result);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::rust
