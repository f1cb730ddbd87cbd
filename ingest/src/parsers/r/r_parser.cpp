/*
 * Parses one R file into a file record and the records of what its top-level statements define.
 * parse_text lists the statements first, then sends assignments to function_assignment and calls
 * to top_level_call, which adds to the file's imports or hands S4 declarations to their builders.
 * These share one RContext, through which functions land in the result. The file record is
 * completed and moved into the result last.
 */
#include "parsers/r/r_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>

#include "parsers/r/r_context.hpp"
#include "parsers/r/r_functions.hpp"
#include "parsers/r/r_s4.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::r {
namespace {

constexpr std::array<std::string_view, 2> kExtensions = {"R", "r"};
constexpr std::array<std::string_view, 1> kCommentKinds = {"comment"};

// testthat's naming: "test-x.R" and "test_x.R" are tests wherever they lie.
bool is_testthat_name(std::string_view name) {
  // The length test must come first, as it makes name[4] valid. "test.R" and "tests.R" do not
  // match, having '.' and 's' at that place.
  return name.size() >= 5 && name.starts_with("test") && (name[4] == '-' || name[4] == '_');
}

FileFacts r_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  // Must run before the moves below, which empty the path strings it reads.
  facts.is_test = is_test_path(path.stored, path.filename, {}) || is_testthat_name(path.filename);
  facts.module = module_path_for_file(file, root, '.');
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

// An assignment of a function definition to a plain name, leftward only.
void function_assignment(RContext& context, std::size_t index) {
  const RSymbols& k = context.k;
  const TSNode node = context.statements[index];
  const TSNode lhs = ts_node_child_by_field_id(node, k.field_lhs);
  const TSNode op = ts_node_child_by_field_id(node, k.field_operator);
  const TSNode rhs = ts_node_child_by_field_id(node, k.field_rhs);
  if (ts_node_is_null(lhs) || ts_node_is_null(op) || ts_node_is_null(rhs)) return;
  if (!is_kind(lhs, k.identifier) || !is_kind(rhs, k.function_definition)) return;
  const std::string_view operator_text = node_text(op, context.source);
  // The same node kind covers other operators: `y ~ function(x) x` also has an identifier on the
  // left and a function on the right, and is turned away here.
  if (operator_text != "=" && operator_text != "<-" && operator_text != "<<-") return;
  context.result.functions.push_back(
      r_function_info(context, r_identifier_name(lhs, context.source), rhs, index, std::nullopt));
}

// source(), library() and require() name what the file loads by their first unnamed argument.
void load_call(const RContext& context, TSNode call, std::string_view callee, std::vector<std::string>& imports) {
  // A target given by name, as in `library(package = stats)`, is not among the positional
  // arguments and adds no import.
  const std::vector<TSNode> positional = r_positional_arguments(context.k, call);
  if (positional.empty()) return;
  const TSNode first = positional.front();
  std::optional<std::string_view> target;
  // A bare name means different things here: `library(stats)` loads the package called stats,
  // while `source(path)` reads a variable whose value the syntax does not tell. So source() counts
  // with a string literal alone.
  if (callee == "source") {
    target = r_string_value(context.k, first, context.source);
  } else if (is_kind(first, context.k.identifier)) {
    target = node_text(first, context.source);
  } else {
    target = r_string_value(context.k, first, context.source);
  }
  if (target && !target->empty()) imports.emplace_back(*target);
}

void top_level_call(RContext& context, std::size_t index, ParsedFile& file) {
  const TSNode call = context.statements[index];
  const TSNode callee = ts_node_child_by_field_id(call, context.k.field_function);
  // A qualified callee such as `methods::setClass` is not an identifier, so the statement is
  // passed over.
  if (!is_kind(callee, context.k.identifier)) return;
  const std::string_view name = node_text(callee, context.source);
  if (name == "source" || name == "library" || name == "require") {
    load_call(context, call, name, file.imports);
  } else if (name == "setClass") {
    r_set_class(context, index);
  } else if (name == "setMethod") {
    r_set_method(context, index);
  } else if (name == "setGeneric") {
    r_set_generic(context, index);
  }
}

}  // namespace

std::unique_ptr<LanguageParser> make_r_parser() { return std::make_unique<RParser>(); }

std::string_view RParser::name() const { return "r"; }

std::span<const std::string_view> RParser::extensions() const { return kExtensions; }

ParseResult RParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                std::string_view text) const {
  const RSymbols& k = RSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::R, text);
  // Without a tree the result is wholly empty, with no file record either.
  if (!tree) return {};
  ParsedFile file = file_record(r_file_facts(path, base), "r", text);
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;
  // The context holds views of file.module and file.path and a reference to result, so file must
  // not be moved or have those strings changed while statements are being read. The nodes likewise
  // need the tree to stay alive.
  RContext context{k, text, file.module, file.path, result, {}};
  context.statements.reserve(ts_node_named_child_count(root));
  for_each_child(root, [&](TSNode child) {
    // Comments are named nodes and so get an index of their own, which r_docstring relies on when
    // it steps back from a statement.
    if (ts_node_is_named(child)) context.statements.push_back(child);
  });
  // Works through direct children of the root, so an assignment inside an `if` block or a function
  // body does not reach function_assignment.
  for (std::size_t index = 0; index < context.statements.size(); ++index) {
    const TSSymbol kind = ts_node_symbol(context.statements[index]);
    if (kind == k.binary_operator) {
      function_assignment(context, index);
    } else if (kind == k.call) {
      top_level_call(context, index, file);
    }
  }
  file.annotations = collect_annotations(root, text, kCommentKinds);
  // Syntax errors do not stop the parse: the records read above are kept and the damaged regions
  // are listed beside them.
  file.syntax_errors = syntax_error_regions(root);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::r
