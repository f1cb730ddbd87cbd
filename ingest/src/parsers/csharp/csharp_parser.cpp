/*
 * Turns the text of one C# file into a ParseResult: the file record plus whatever records the walk
 * appends. parse_text builds the file record, stops early for content that is to be skipped, then
 * parses, settles the module and hands the wanted top-level nodes to walk_csharp_node. The module
 * must be known before the walk, because it is the scope given to types that stand outside a
 * namespace node. The syntax tree is local to parse_text and its nodes die with it, so no record
 * may keep a node.
 */
#include "parsers/csharp/csharp_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/csharp/csharp_symbols.hpp"
#include "parsers/csharp/csharp_walk.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/branch_recovery.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::csharp {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"cs"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

FileFacts csharp_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  // Test projects sit in a Tests directory; a lower-case "tests" counts only at the top of the tree.
  const std::string_view stored = path.stored;
  facts.is_test = stored.find("/Tests/") != std::string_view::npos ||
                  stored.find("/.Tests/") != std::string_view::npos ||
                  (stored.size() >= 6 && (stored.starts_with("Tests/") || stored.starts_with("tests/")));
  // `stored` is a view into path.stored, so the test check above has to finish before the string
  // is moved away.
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

// Looks only at the direct children of the root and stops at the first namespace that has a name;
// one without a name is passed over. The result is a view into `source`.
std::optional<std::string_view> namespace_of(const CSharpSymbols& k, TSNode root, std::string_view source) {
  std::optional<std::string_view> name;
  for_each_child(root, [&](TSNode child) {
    if (!is_kind(child, k.namespace_declaration) && !is_kind(child, k.file_scoped_namespace_declaration)) return true;
    for_each_child(child, [&](TSNode part) {
      if (is_kind(part, k.identifier) || is_kind(part, k.qualified_name)) name = node_text(part, source);
      return !name.has_value();
    });
    return !name.has_value();
  });
  return name;
}

}  // namespace

std::unique_ptr<LanguageParser> make_csharp_parser() { return std::make_unique<CSharpParser>(); }

std::string_view CSharpParser::name() const { return "csharp"; }

std::span<const std::string_view> CSharpParser::extensions() const { return kExtensions; }

ParseResult CSharpParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                     std::string_view text) const {
  ParsedFile file = file_record(csharp_file_facts(path, base), "csharp", text);
  if (auto reason = content_skip_reason(text)) {
    // Nothing has been parsed yet, so no namespace can be known and the stem serves as module.
    file.module = std::string(file_stem(file.filename));
    return skipped_file(std::move(file), std::move(*reason));
  }
  const CSharpSymbols& k = CSharpSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::CSharp, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());
  // The module comes from the text as written: a namespace declared in one branch of a conditional names the
  // file in every reading.
  const std::optional<std::string_view> declared = namespace_of(k, root, text);
  file.module = declared ? std::string(*declared) : dotted_directory_module(path, base);

  ParseResult result;
  std::vector<LineSpan> rejected = syntax_error_regions(root);
  walk_reading_branches(Grammar::CSharp, text, root, rejected, file, result,
                        [&](TSNode tree_root, ParsedFile& into, ParseResult& records,
                            const std::function<bool(TSNode)>& wanted) {
                          // Node offsets of every root passed in are read against the same `text`.
                          // The walk also keeps a view of into.path, which must stay unchanged
                          // until the walk ends.
                          CSharpWalk walk(k, text, into.path, records, into);
                          for_each_child(tree_root, [&](TSNode child) {
                            if (wanted(child)) walk_csharp_node(walk, child, into.module);
                          });
                          into.truncation = walk.nesting.truncation();
                        });
  file.syntax_errors = std::move(rejected);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  // The move comes last, since the module, syntax errors and annotations are all written into
  // `file` first.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::csharp
