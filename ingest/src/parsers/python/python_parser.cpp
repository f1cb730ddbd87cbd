#include "parsers/python/python_parser.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "parsers/python/python_file_facts.hpp"
#include "parsers/python/python_imports.hpp"
#include "parsers/python/python_module_walk.hpp"
#include "parsers/python/python_package_children.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::python {
namespace {

constexpr std::array<std::string_view, 2> kExtensions = {"py", "pyi"};

using TreePtr = std::unique_ptr<TSTree, decltype(&ts_tree_delete)>;

}  // namespace

std::unique_ptr<LanguageParser> make_python_parser() { return std::make_unique<PythonParser>(); }

std::string_view PythonParser::name() const { return "python"; }

std::span<const std::string_view> PythonParser::extensions() const { return kExtensions; }

ParseResult PythonParser::parse_file(const std::filesystem::path& path, const std::filesystem::path& base) const {
  const std::optional<std::string> text = read_source_file(path);
  if (!text) return {};
  return parse_text(path, base, *text);
}

ParseResult PythonParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                     std::string_view text) const {
  if (!is_valid_utf8(text)) return {};
  PythonFileFacts facts = python_file_facts(path, base);
  ParsedFile file;
  file.path = std::move(facts.path);
  file.filename = std::move(facts.filename);
  file.module = std::move(facts.module);
  file.language = "python";
  file.loc = line_count(text);
  file.is_test = facts.is_test;

  ParseResult result;
  if (const auto reason = content_skip_reason(text)) {
    file.skip_reason = *reason;
    result.files.push_back(std::move(file));
    return result;
  }
  // The tree's byte offsets are 32-bit; a larger text cannot be parsed.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return {};
  PythonSymbols::get();  // checks the grammar before its first use
  TSParser* parser = thread_parser(Grammar::Python);
  TreePtr tree(ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size())),
               ts_tree_delete);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  PythonWalkContext context{text, file.path, result};
  walk_module(root, context, file.module, file.exports);
  disambiguate_nested_functions(result.functions);
  if (file.filename == "__init__.py" || file.filename == "__init__.pyi") {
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
