/*
 * Turns the text of one C or C++ file into its records. The file record is made first, and a text
 * with a reason to be skipped returns with that record alone. Otherwise the text is parsed and the
 * members of the tree go one by one to the walk of the chosen dialect, which adds definitions to
 * the result and facts such as imports to the file record. That record is pushed last, once its
 * errors and annotations are filled in.
 */
#include "parsers/cpp/cpp_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/cpp/cpp_context.hpp"
#include "parsers/cpp/cpp_export_macros.hpp"
#include "parsers/cpp/cpp_file_facts.hpp"
#include "parsers/cpp/cpp_walk.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/branch_recovery.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::cpp {
namespace {

// `h` stands in the C list alone, so the C++ parser does not claim it.
constexpr std::array<std::string_view, 2> kCExtensions = {"c", "h"};
constexpr std::array<std::string_view, 6> kCppExtensions = {"cpp", "cc", "cxx", "hpp", "hh", "hxx"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

}  // namespace

std::unique_ptr<LanguageParser> make_c_parser() { return std::make_unique<CppParser>(Flavour::c); }
std::unique_ptr<LanguageParser> make_cpp_parser() { return std::make_unique<CppParser>(Flavour::cpp); }

std::string_view CppParser::name() const { return flavour_ == Flavour::cpp ? "cpp" : "c"; }

std::span<const std::string_view> CppParser::extensions() const {
  if (flavour_ == Flavour::cpp) return kCppExtensions;
  return kCExtensions;
}

ParseResult CppParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                  std::string_view text) const {
  ParsedFile file = file_record(cpp_file_facts(path, base), std::string(name()), text);
  if (auto reason = content_skip_reason(text)) return skipped_file(std::move(file), std::move(*reason));
  const CppSymbols& k = CppSymbols::get(flavour_);  // checks the grammar before its first use
  // The blanked copy only feeds the grammar; names are read from the original text at the same offsets.
  const std::optional<std::string> blanked = blank_export_macros(text);
  const Grammar grammar = flavour_ == Flavour::cpp ? Grammar::Cpp : Grammar::C;
  // This view points into `blanked` or into the caller's text, and the branch reading below uses
  // it again, so `blanked` must live until the walk is over.
  const std::string_view grammar_text = blanked ? std::string_view(*blanked) : text;
  const SyntaxTree tree = parse_with_thread_parser(grammar, grammar_text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;
  // The module is the outermost scope: a macro `N` in module `m` becomes `m::N` in C++ and `m/N`
  // in C.
  const std::string scope = file.module;
  std::vector<LineSpan> rejected = syntax_error_regions(root);
  walk_reading_branches(
      grammar, grammar_text, root, rejected, file, result,
      [&](TSNode tree_root, ParsedFile& into, ParseResult& records, const std::function<bool(TSNode)>& wanted) {
        // Each call gets its own context, bound to the file and records handed to the callback, so
        // use those here and not the outer `file` and `result`.
        CppContext context(flavour_, k, text, into.path, records, into);
        context.wanted = &wanted;
        for_each_member(context, tree_root, [&](TSNode child) {
          if (flavour_ == Flavour::cpp) {
            walk_cpp_node(context, child, scope);
          } else {
            walk_c_node(context, child, scope);
          }
        });
        // Read after the walk, since the nesting is only opened during it.
        into.truncation = context.nesting.truncation();
      });
  file.syntax_errors = std::move(rejected);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::cpp
