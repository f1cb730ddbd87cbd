/*
 * Turns the text of one Go file into a ParseResult. parse_text starts the file record, leaves
 * early for content that is to be skipped, parses the syntax tree and gathers the file-wide facts
 * that declarations are read against. walk_declarations then sends each top-level declaration to
 * its reader, which adds to the shared result or to the file record. The names used outside
 * functions come after the walk because they are worked out from the functions it found.
 */
#include "parsers/go/go_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "parsers/go/go_annotations.hpp"
#include "parsers/go/go_declarations.hpp"
#include "parsers/go/go_file_facts.hpp"
#include "parsers/go/go_file_types.hpp"
#include "parsers/go/go_function_info.hpp"
#include "parsers/go/go_import_bindings.hpp"
#include "parsers/go/go_symbols.hpp"
#include "parsers/go/go_type_declarations.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/outside_names.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// Static storage is needed, since extensions() hands out a span over this array.
constexpr std::array<std::string_view, 1> kExtensions = {"go"};

// Only the root's own children are declarations; anything declared inside a body makes no record.
void walk_declarations(TSNode root, GoFileContext& context, const std::optional<GoModuleRoot>& module,
                       ParsedFile& file) {
  const GoSymbols& k = GoSymbols::get();
  for_each_child(root, [&](TSNode child) {
    const TSSymbol kind = ts_node_symbol(child);
    if (kind == k.function_declaration) {
      context.result.functions.push_back(
          go_function_info(child, context, false, std::nullopt));
    } else if (kind == k.method_declaration) {
      // Without a readable receiver type the method is still recorded as a function, but it gets
      // no type relation.
      const std::optional<std::string_view> receiver = go_receiver_type(child, context.source);
      ParsedFunction method = go_function_info(child, context, true, receiver);
      // Methods are not grouped by type: each makes its own relation, named by the bare receiver type.
      if (receiver) context.result.type_relations.push_back(TypeRelation{std::string(*receiver), "inherent", {method}, std::nullopt});
      // The relation has taken its own copy by now, so the record can be moved; moving it earlier
      // would leave the relation an emptied one.
      context.result.functions.push_back(std::move(method));
    } else if (kind == k.type_declaration) {
      go_type_declaration(child, context);
    } else if (kind == k.import_declaration) {
      // Go requires imports to stand before other declarations, so in valid source file.bindings
      // is filled before the first function is read.
      go_imports(child, context.source, file.imports);
      go_import_bindings(child, context.source, module, file.bindings);
    } else if (kind == k.const_declaration || kind == k.var_declaration) {
      go_constants(child, context);
    }
  });
}

}  // namespace

std::unique_ptr<LanguageParser> make_go_parser() { return std::make_unique<GoParser>(); }

std::string_view GoParser::name() const { return "go"; }

std::span<const std::string_view> GoParser::extensions() const { return kExtensions; }

ParseResult GoParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                 std::string_view text) const {
  ParsedFile file = file_record(go_file_facts(path, base), "go", text);
  // Decided before the parser runs, so skipped content costs no syntax tree.
  if (auto reason = content_skip_reason(text)) {
    // No package clause is read from a skipped file: its module is the file's stem.
    file.module = std::string(file_stem(file.filename));
    return skipped_file(std::move(file), std::move(*reason));
  }
  GoSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Go, text);
  // Without a tree the result is wholly empty: the file record begun above is dropped as well.
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;

  // Must be set before the context is built, since the context takes the module name, which
  // qualifies the names of the declared types.
  file.module = go_module_text(go_package_name(root, text), path, base);
  // Gathered over the whole root ahead of the walk, because Go lets a function use a type declared
  // further down the file.
  const GoFileTypes types = go_file_types(root, text);
  GoFileContext context{text, file.module, file.path, result, types, file.bindings};
  walk_declarations(root, context, go_module_root(path, base), file);
  file.annotations = go_annotations(root, text);
  file.syntax_errors = syntax_error_regions(root);
  // Package-level initializers and interface method lists name functions outside any function body.
  const GoSymbols& k = GoSymbols::get();
  const std::array<TSSymbol, 2> names{k.identifier, k.field_identifier};
  // Has to follow the walk: with result.functions still empty, names inside function bodies could
  // not be told from those outside.
  file.names_outside_functions = names_outside_functions(root, text, result.functions, names);
  // The file is moved last, once its bindings, annotations and error regions are filled in.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::go
