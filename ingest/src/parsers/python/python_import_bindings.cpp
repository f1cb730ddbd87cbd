#include "parsers/python/python_import_bindings.hpp"

#include <algorithm>
#include <optional>

#include "parsers/python/python_readers.hpp"
#include "parsers/python/python_source_marks.hpp"
#include "parsers/python/python_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::python {
namespace {

std::string_view first_name(std::string_view dotted) { return dotted.substr(0, dotted.find('.')); }

// `module` without its last `levels` names; nothing when it has too few.
std::optional<std::string_view> drop_last_names(std::string_view module, std::size_t levels) {
  for (std::size_t i = 0; i < levels; ++i) {
    const std::size_t dot = module.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    module = module.substr(0, dot);
  }
  return module;
}

std::string joined(std::string_view head, std::string_view tail) {
  if (head.empty()) return std::string(tail);
  if (tail.empty()) return std::string(head);
  std::string out;
  out.reserve(head.size() + 1 + tail.size());
  out.append(head).append(".").append(tail);
  return out;
}

class BindingReader {
 public:
  BindingReader(std::string_view source, std::string_view file_module, bool is_package, std::string_view root_name)
      : source_(source), package_(drop_last_names(file_module, is_package ? 0 : 1)), root_name_(root_name) {}

  void read_import(TSNode statement) {
    for_each_child_with_field(statement, [&](TSNode child, TSFieldId field) {
      if (field != k_.field_name) return;
      if (is_kind(child, k_.aliased_import)) {
        const TSNode name = ts_node_child_by_field_id(child, k_.field_name);
        const TSNode alias = ts_node_child_by_field_id(child, k_.field_alias);
        if (ts_node_is_null(name) || ts_node_is_null(alias)) return;
        bind(node_text(alias, source_), project_module_name(node_text(name, source_), package_.value_or(""), root_name_));
        return;
      }
      // `import a.b` binds only the top package; the rest is reached through it.
      const std::string_view top = first_name(node_text(child, source_));
      bind(top, project_module_name(top, package_.value_or(""), root_name_));
    });
  }

  void read_from_import(TSNode statement) {
    const TSNode module_node = ts_node_child_by_field_id(statement, k_.field_module_name);
    if (ts_node_is_null(module_node)) return;
    const std::optional<std::string> base = imported_module(module_node);
    if (!base) return;
    // `from m import *` binds every name `m` exports: one binding per module, under a name no identifier has,
    // that the call resolution follows for a name the file does not bind itself.
    for_each_child(statement, [&](TSNode child) {
      if (is_kind(child, k_.wildcard_import)) bind(std::string(kAllExportsName) + *base, *base);
    });
    for_each_child_with_field(statement, [&](TSNode child, TSFieldId field) {
      if (field != k_.field_name) return;
      TSNode name = child;
      TSNode alias = child;
      if (is_kind(child, k_.aliased_import)) {
        name = ts_node_child_by_field_id(child, k_.field_name);
        alias = ts_node_child_by_field_id(child, k_.field_alias);
        if (ts_node_is_null(name) || ts_node_is_null(alias)) return;
      }
      bind(node_text(alias, source_), joined(*base, node_text(name, source_)));
    });
  }

  std::vector<NameBinding> take() { return std::move(bindings_); }

 private:
  void bind(std::string_view name, std::string target) {
    if (name.empty() || target.empty()) return;
    bindings_.push_back(NameBinding{std::string(name), std::move(target)});
  }

  // The module a from-import reads from; nothing for a relative import that climbs above the root.
  std::optional<std::string> imported_module(TSNode module_node) const {
    if (!is_kind(module_node, k_.relative_import)) {
      return project_module_name(node_text(module_node, source_), package_.value_or(""), root_name_);
    }
    std::size_t dots = 0;
    std::string_view rest;
    for_each_child(module_node, [&](TSNode part) {
      if (is_kind(part, k_.import_prefix)) {
        for (const char c : node_text(part, source_)) dots += c == '.' ? 1 : 0;
      } else if (is_kind(part, k_.dotted_name)) {
        rest = node_text(part, source_);
      }
    });
    if (dots == 0) return std::nullopt;
    // One dot is the file's own package; each further dot climbs one package.
    if (!package_) return std::nullopt;
    const std::optional<std::string_view> base = drop_last_names(*package_, dots - 1);
    if (!base) return std::nullopt;
    return joined(*base, rest);
  }

  const PythonSymbols& k_ = PythonSymbols::get();
  std::string_view source_;
  // The package the file belongs to; nothing for a top-level module of a root without a name.
  std::optional<std::string_view> package_;
  std::string_view root_name_;
  std::vector<NameBinding> bindings_;
};

}  // namespace

std::string project_module_name(std::string_view imported, std::string_view file_package, std::string_view root_name) {
  const std::string_view wanted = first_name(imported);
  // The root's name is one piece of the package even when it holds a dot.
  std::string_view root;
  std::string_view rest = file_package;
  if (!root_name.empty() && (file_package == root_name || file_package.starts_with(std::string(root_name) + "."))) {
    root = root_name;
    rest = file_package.substr(std::min(file_package.size(), root_name.size() + 1));
    if (root == wanted) return std::string(imported);
  }
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('.', start);
    if (end == std::string_view::npos) end = rest.size();
    if (rest.substr(start, end - start) == wanted) {
      return joined(root, joined(start == 0 ? std::string_view{} : rest.substr(0, start - 1), imported));
    }
    start = end + 1;
  }
  return joined(root, imported);
}

PythonImportBindings python_import_bindings(TSNode root, std::string_view source, std::string_view file_module,
                                            bool is_package, std::string_view root_name) {
  const PythonSymbols& k = PythonSymbols::get();
  BindingReader top_level(source, file_module, is_package, root_name);
  BindingReader in_functions(source, file_module, is_package, root_name);
  // The kinds of the definitions around the node walked: an import binds in the innermost one's scope, and
  // one in a class body binds an attribute of the class, no name of the file.
  std::vector<TSSymbol> scopes;
  bool star_import = false;
  const SourceMarks marks(source, false);
  walk_subtree(
      root,
      [&](TSNode node) {
        // A subtree whose text lacks the word holds no import (nor, then, a scope to enter).
        if (!marks.any_within(node)) return false;
        const TSSymbol kind = ts_node_symbol(node);
        if (kind == k.import_statement || kind == k.import_from_statement) {
          BindingReader* reader = scopes.empty()                             ? &top_level
                                  : scopes.back() == k.function_definition ? &in_functions
                                                                           : nullptr;
          if (reader != nullptr && kind == k.import_statement) reader->read_import(node);
          if (reader != nullptr && kind == k.import_from_statement) reader->read_from_import(node);
          star_import = star_import || (scopes.empty() && kind == k.import_from_statement &&
                                        !ts_node_is_null(first_child_of(node, k.wildcard_import)));
          return false;
        }
        if (kind == k.function_definition || kind == k.class_definition) scopes.push_back(kind);
        // Imports are statements; an expression statement holds none even where it holds a syntax error.
        return kind != k.expression_statement && holds_statements(node);
      },
      [&](TSNode node) {
        const TSSymbol kind = ts_node_symbol(node);
        if (kind == k.function_definition || kind == k.class_definition) scopes.pop_back();
      });
  return PythonImportBindings{top_level.take(), in_functions.take(), star_import};
}

}  // namespace vantrel::ingest::python
