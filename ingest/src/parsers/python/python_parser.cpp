/*
 * Parses one Python file's text into its file record and the records of its definitions. Text that
 * fails the checks returns early; otherwise the file's import bindings are read first, because the
 * module walk needs them, and the walk then fills the result through a shared context. Steps that
 * need the finished walk follow it, and the file record is moved into the result last.
 */
#include "parsers/python/python_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "parsers/python/python_call_scope.hpp"
#include "parsers/python/python_file_facts.hpp"
#include "parsers/python/python_import_bindings.hpp"
#include "parsers/python/python_imports.hpp"
#include "parsers/python/python_module_walk.hpp"
#include "parsers/python/python_package_children.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

// The array has static storage, so the span returned by extensions() stays valid after the call.
constexpr std::array<std::string_view, 2> kExtensions = {"py", "pyi"};

}  // namespace

std::unique_ptr<LanguageParser> make_python_parser() { return std::make_unique<PythonParser>(); }

std::string_view PythonParser::name() const { return "python"; }

std::span<const std::string_view> PythonParser::extensions() const { return kExtensions; }

ParseResult PythonParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                     std::string_view text) const {
  // Built before the checks so that a skipped file still has a record to carry its reason.
  ParsedFile file = file_record(python_file_facts(path, base), "python", text);
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  if (auto reason = content_skip_reason(text)) return skipped_file(std::move(file), std::move(*reason));
  PythonSymbols::get();  // checks the grammar before its first use
  // The tree owns the nodes: root and the nodes reached from it are valid while this variable
  // lives.
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Python, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;

  // In Python a leading dot means the package itself in "__init__.py" but the parent package in a
  // plain module, so the binding reader is told which it has.
  const bool is_package = file.filename == "__init__.py" || file.filename == "__init__.pyi";
  PythonFileNames names =
      read_file_names(root, text, python_import_bindings(root, text, file.module, is_package, python_root_name(base)));
  names.module = file.module;
  file.bindings = names.bindings;
  PythonWalkContext context{text, file.path, result, names};
  walk_module(root, context, file.module, file.exports);
  // Read after the walk, when the context has seen the whole module.
  file.truncation = context.truncation();
  file.syntax_errors = syntax_error_regions(root);
  // Needs the complete function list, since functions that share a name can come from distant
  // parts of the file.
  disambiguate_nested_functions(result.functions);
  if (is_package) {
    file.submodules = package_children(path.parent_path());
  }
  // Imports and comment annotations are gathered in one walk over the whole tree; a text without any marker
  // word cannot hold an annotation, and its walk looks for imports only.
  std::vector<Annotation> annotations;
  collect_python_imports(root, text, file.imports, has_annotation_keyword(text) ? &annotations : nullptr);
  if (!annotations.empty()) file.annotations = std::move(annotations);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::python
