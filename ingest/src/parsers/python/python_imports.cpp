/*
 * Collects the imports of a syntax tree as dotted texts and, on request, the annotations found in
 * its comments. One walk does both, appending to the caller's vectors in the order met and
 * skipping subtrees that SourceMarks shows to hold neither. The texts stay as written: relative
 * dots are kept and nothing is placed under the project root, unlike in python_import_bindings.
 */
#include "parsers/python/python_imports.hpp"

#include "parsers/python/python_source_marks.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

// The names an import statement lists, through its "name" field; an aliased name gives its original.
std::vector<std::string_view> imported_names(TSNode statement, std::string_view source) {
  const PythonSymbols& k = PythonSymbols::get();
  std::vector<std::string_view> names;
  for_each_child_with_field(statement, [&](TSNode child, TSFieldId field) {
    if (field != k.field_name) return;
    // `import a.b as c` therefore yields "a.b", and the alias is not recorded.
    if (is_kind(child, k.aliased_import)) child = ts_node_child_by_field_id(child, k.field_name);
    if (!ts_node_is_null(child)) names.push_back(node_text(child, source));
  });
  return names;
}

void add_from_import(TSNode statement, std::string_view source, std::vector<std::string>& imports) {
  const TSNode module_node = ts_node_child_by_field_id(statement, PythonSymbols::get().field_module_name);
  if (ts_node_is_null(module_node)) return;
  const std::string_view module = node_text(module_node, source);
  const std::vector<std::string_view> names = imported_names(statement, source);
  // A star import has no "name" field, so `from a.b import *` is recorded as "a.b" alone.
  if (names.empty()) {
    imports.emplace_back(module);
    return;
  }
  // A module made only of dots already ends in its separator: `from . import x` gives ".x", `from
  // .a import x` gives ".a.x".
  const std::string_view separator = module.ends_with('.') ? "" : ".";
  for (std::string_view name : names) {
    std::string entry;
    entry.reserve(module.size() + separator.size() + name.size());
    entry.append(module).append(separator).append(name);
    imports.push_back(std::move(entry));
  }
}

}  // namespace

// Neither vector is cleared and duplicates are kept. A null `annotations` turns comment scanning
// off, which also lets the walk skip more.
void collect_python_imports(TSNode node, std::string_view source, std::vector<std::string>& imports,
                            std::vector<Annotation>* annotations) {
  const PythonSymbols& k = PythonSymbols::get();
  const SourceMarks marks(source, annotations != nullptr);
  walk_subtree(node, [&](TSNode current) {
    // A subtree whose text holds neither "import" nor (when comments are wanted) "#" holds nothing to find.
    if (!marks.any_within(current)) return false;
    const TSSymbol kind = ts_node_symbol(current);
    if (kind == k.import_statement) {
      for (std::string_view name : imported_names(current, source)) imports.emplace_back(name);
      // Comments may stand inside a parenthesised import list; nothing else is to be found below.
      return annotations != nullptr;
    }
    if (kind == k.import_from_statement) {
      add_from_import(current, source, imports);
      return annotations != nullptr;
    }
    if (kind == k.comment && annotations != nullptr) {
      for (Annotation& annotation :
           scan_comment_annotations(node_text(current, source), ts_node_start_point(current).row + 1)) {
        annotations->push_back(std::move(annotation));
      }
    }
    // Goes into everything else, function and class bodies included, so imports nested there are
    // collected too.
    return true;
  });
}

}  // namespace vantrel::ingest::python
