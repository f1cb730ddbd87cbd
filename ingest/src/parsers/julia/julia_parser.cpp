/*
 * Reads the text of one Julia source into a ParseResult through a recursive walk of its syntax
 * tree. `parse_text` makes the file record, returns it alone when the content is to be skipped,
 * and otherwise gives the root to `walk_julia_node`, which acts on each child by its node kind.
 * Plain statements add to the file record or to `context.result`; modules, macro calls, loops and
 * blocks lead back into the walk, each under an `OpenNesting` level. The file record travels
 * beside the context and joins the result only once the walk is over.
 */
#include "parsers/julia/julia_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <optional>
#include <string>

#include "parsers/julia/julia_context.hpp"
#include "parsers/julia/julia_functions.hpp"
#include "parsers/julia/julia_syntax.hpp"
#include "parsers/julia/julia_types.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::julia {
namespace {

// Written without the dot, the form `parse_directory` compares a path's extension with.
constexpr std::array<std::string_view, 1> kExtensions = {"jl"};
constexpr std::array<std::string_view, 1> kTestSuffixes = {"_test.jl"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

FileFacts julia_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  // The package manager runs test/runtests.jl; that name marks a test wherever it lies.
  facts.is_test = is_test_path(path.stored, path.filename, kTestSuffixes) || path.filename == "runtests.jl";
  // The module is worked out from the two paths before the text is looked at; `module` blocks in
  // the text append their names to it during the walk.
  facts.module = module_path_for_file(file, root, '.');
  // The moves come last, since the test check above still reads both strings.
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

// Sorts what one `import` or `using` names into modules (`file.imports`) and names taken from a
// module (`file.imported_functions`). `import A, B.C` adds A and B.C to the first; `import A: f,
// +` adds A to the first and f and + to the second.
void import_names(const JuliaSymbols& k, TSNode statement, std::string_view source, ParsedFile& file) {
  for_each_child(statement, [&](TSNode child) {
    if (is_kind(child, k.identifier) || is_kind(child, k.import_path) || is_kind(child, k.scoped_identifier)) {
      file.imports.emplace_back(node_text(child, source));
    } else if (is_kind(child, k.import_alias) || is_kind(child, k.selected_import)) {
      // The module before `as` or before the colon; the names it selects or binds are not modules.
      const TSNode module = julia_named_child(child, 0);
      if (!ts_node_is_null(module)) file.imports.emplace_back(node_text(module, source));
      // An alias ends here: `import A as B` records A, and B nowhere. The return leaves only this
      // child's turn, so the statement's other children are still read.
      if (!is_kind(child, k.selected_import)) return;
      // `import Statistics: mean, var`: the names after the colon are the other module's own bindings.
      for (std::uint32_t i = 1; i < ts_node_named_child_count(child); ++i) {
        const TSNode name = julia_named_child(child, i);
        // Entries of other kinds in the selected list are passed over.
        if (is_kind(name, k.identifier) || is_kind(name, k.operator_)) {
          file.imported_functions.emplace_back(node_text(name, source));
        }
      }
    }
  });
}

// Records `include("a.jl")` as an import of a.jl. Only the bare name `include` with a string
// literal as its first argument counts: a path computed by a call, as in `include(joinpath(d,
// "a.jl"))`, has no text to record.
void include_call(const JuliaSymbols& k, TSNode call, std::string_view source, ParsedFile& file) {
  const TSNode callee = julia_named_child(call, 0);
  if (!is_kind(callee, k.identifier) || node_text(callee, source) != "include") return;
  const TSNode arguments = julia_child_of_kind(call, k.argument_list);
  if (ts_node_is_null(arguments)) return;
  const TSNode first = julia_named_child(arguments, 0);
  if (!is_kind(first, k.string_literal)) return;
  const std::string_view target = julia_unquoted(node_text(first, source));
  if (!target.empty()) file.imports.emplace_back(target);
}

// Records the constant of one `const` statement. `const N::Int = 5` gives the name N, the
// annotation Int and the preview 5. A left side that is no name, operator or typed name, such as a
// tuple, records nothing.
void const_statement(JuliaContext& context, TSNode statement, std::string_view module) {
  const JuliaSymbols& k = context.k;
  const TSNode assignment = julia_child_of_kind(statement, k.assignment);
  if (ts_node_is_null(assignment)) return;
  const TSNode lhs = julia_named_child(assignment, 0);
  ParsedConstant constant;
  if (is_kind(lhs, k.identifier) || is_kind(lhs, k.operator_)) {  // `const ⊗ = kron` names an operator
    constant.name = std::string(node_text(lhs, context.source));
  } else if (is_kind(lhs, k.typed_expression)) {
    const TSNode name = julia_named_child(lhs, 0);
    const TSNode type = julia_named_child(lhs, 1);
    if (!ts_node_is_null(name)) constant.name = std::string(node_text(name, context.source));
    if (!ts_node_is_null(type)) constant.type_annotation = std::string(node_text(type, context.source));
  } else {
    return;
  }
  if (constant.name.empty()) return;
  const TSNode value = julia_last_named_child(assignment);
  // The last named child is the value only if something follows the left side. When it is the left
  // side itself or an operator, the constant is kept without a preview.
  if (!ts_node_eq(value, lhs) && !is_kind(value, k.operator_)) {
    constant.value_preview = julia_value_preview(node_text(value, context.source));
  }
  constant.qualified_name = julia_qualified_name(module, constant.name);
  constant.kind = "constant";
  constant.visibility = julia_visibility(constant.name);
  constant.file_path = std::string(context.file_path);
  constant.line_number = ts_node_start_point(statement).row + 1;
  context.result.constants.push_back(std::move(constant));
}

// Declared ahead because `module_block` and `eval_loop` call the walk and the walk calls them.
void walk_julia_node(JuliaContext& context, TSNode node, std::string_view module, ParsedFile& file, bool top_level);

// Walks a module's body with the module's name appended: inside `a.b`, `module C` gives its
// definitions the prefix `a.b.C`. A block without a name is dropped with all it holds.
void module_block(JuliaContext& context, TSNode block, std::string_view module, ParsedFile& file, bool top_level) {
  const TSNode name_node = julia_child_of_kind(block, context.k.identifier);
  if (ts_node_is_null(name_node)) return;
  const std::string_view name = node_text(name_node, context.source);
  // Only outermost modules are listed. The body is walked with `top_level` false, so a module
  // inside it adds definitions but no entry here. The name is added before the nesting check, so
  // it stays even when the body is not entered.
  if (top_level) file.submodules.emplace_back(name);
  const OpenNesting level(context.nesting, block);
  if (!level.entered()) return;
  // The joined name is a temporary that lives until this whole call returns, so the views of it
  // taken further down the walk stay valid.
  walk_julia_node(context, block, julia_qualified_name(module, name), file, false);
}

// Whether a macro call is `@eval ...`, which defines what its argument defines in the enclosing module.
bool is_eval_macro(const JuliaContext& context, TSNode call) {
  const TSNode name = julia_child_of_kind(call, context.k.macro_identifier);
  return !ts_node_is_null(name) && node_text(name, context.source) == "@eval";
}

// A loop that generates methods, `for T in (...) @eval f(x::$T) = ... end`, nested loops included: the
// definitions its `@eval` calls name statically belong to the module (an interpolated name such as `$op` reads
// as no name). Nothing else in a loop body is global.
void eval_loop(JuliaContext& context, TSNode loop, std::string_view module, ParsedFile& file, bool top_level) {
  const JuliaSymbols& k = context.k;
  const OpenNesting level(context.nesting, loop);
  if (!level.entered()) return;
  // Only the loop's direct children are looked at; an `@eval` inside an `if` in the loop is not
  // reached.
  for_each_child(loop, [&](TSNode statement) {
    if (is_kind(statement, k.for_statement)) {
      eval_loop(context, statement, module, file, top_level);
    } else if (is_kind(statement, k.macrocall_expression) && is_eval_macro(context, statement)) {
      // The walk acts on the children of the node it gets, so it is given the argument list that
      // holds the definition. The definition is recorded once, however many values the loop runs
      // over.
      const TSNode arguments = julia_child_of_kind(statement, k.macro_argument_list);
      if (!ts_node_is_null(arguments)) walk_julia_node(context, arguments, module, file, top_level);
    }
  });
}

// Acts on the children of `node`, never on `node` itself, so callers pass the container. Kinds
// without a branch, such as `let` or `while`, are not entered.
void walk_julia_node(JuliaContext& context, TSNode node, std::string_view module, ParsedFile& file, bool top_level) {
  const JuliaSymbols& k = context.k;
  TSNode previous{};  // the previous named sibling, where a definition's docstring would be
  for_each_child_with_field(node, [&](TSNode child, TSFieldId field) {
    // Tokens and the condition of an `if` leave before `previous` is set, so they cannot come
    // between a docstring and its definition. Without the field test a call used as a condition
    // would be read as a statement.
    if (!ts_node_is_named(child) || field == k.field_condition) return;
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.module_definition) {
      module_block(context, child, module, file, top_level);
    } else if (kind == k.import_statement || kind == k.using_statement) {
      import_names(k, child, context.source, file);
    } else if (kind == k.export_statement) {
      // Only plain identifiers are taken. Exports of every module walked land in the one list of
      // the file.
      for_each_child(child, [&](TSNode name) {
        if (is_kind(name, k.identifier)) file.exports.emplace_back(node_text(name, context.source));
      });
    } else if (kind == k.call_expression) {
      include_call(k, child, context.source, file);
    } else if (kind == k.const_statement) {
      const_statement(context, child, module);
    } else if (kind == k.function_definition ||
               (kind == k.assignment && is_short_function_definition(k, child))) {
      // An assignment gets here only when its left side is a call; `x = 1` matches no branch and
      // records nothing.
      if (auto function = julia_function_info(k, child, previous, context.source, module, context.file_path)) {
        context.result.functions.push_back(std::move(*function));
      }
    } else if (kind == k.abstract_definition) {
      julia_abstract_info(context, child, previous, module);
    } else if (kind == k.struct_definition) {
      julia_struct_info(context, child, previous, module);
    } else if (kind == k.macrocall_expression) {
      // The arguments of any macro are walked, not just those of `@eval`, so `@inline f(x) = x`
      // records f as if it stood bare.
      const TSNode arguments = julia_child_of_kind(child, k.macro_argument_list);
      const OpenNesting level(context.nesting, child);
      if (!ts_node_is_null(arguments) && level.entered()) walk_julia_node(context, arguments, module, file, top_level);
    } else if (kind == k.for_statement) {
      eval_loop(context, child, module, file, top_level);
    } else if (kind == k.if_statement || kind == k.elseif_clause || kind == k.else_clause ||
               kind == k.compound_statement) {
      // `begin` and `if` blocks (`@static if` among them) open no scope: what they define belongs to the module,
      // in every branch, since which branch runs is decided where the code is loaded.
      const OpenNesting level(context.nesting, child);
      if (level.entered()) walk_julia_node(context, child, module, file, top_level);
    }
    // Set for kinds without a branch too: that is how a string literal reaches the definition
    // after it as a possible docstring.
    previous = child;
  });
}

}  // namespace

std::unique_ptr<LanguageParser> make_julia_parser() { return std::make_unique<JuliaParser>(); }

std::string_view JuliaParser::name() const { return "julia"; }

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const std::string_view> JuliaParser::extensions() const { return kExtensions; }

ParseResult JuliaParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                    std::string_view text) const {
  // Made first because every way out returns it: skipped, failed to parse or walked.
  ParsedFile file = file_record(julia_file_facts(path, base), "julia", text);
  if (auto reason = content_skip_reason(text)) return skipped_file(std::move(file), std::move(*reason));
  const JuliaSymbols& k = JuliaSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Julia, text);
  ParseResult result;
  if (tree) {
    const TSNode root = ts_tree_root_node(tree.get());
    JuliaContext context(k, text, file.path, result);
    // The walk views this copy, not a string of the record it is changing.
    const std::string module = file.module;
    walk_julia_node(context, root, module, file, true);
    // Read after the walk, which is what fills the nesting state.
    file.truncation = context.nesting.truncation();
    file.syntax_errors = syntax_error_regions(root);
    file.annotations = collect_annotations(root, text, kCommentKinds);
  }
  // The context, built from `file.path`, is gone by now, so moving the record leaves no reader
  // behind.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::julia
