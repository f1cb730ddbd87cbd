#include "builder/function_edges/function_edges.hpp"

#include "hashing/flat_hash.hpp"

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/import_binding.hpp"
#include "builder/call_edges/visible_function.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::function_edges {
namespace {

using call_edges::FunctionNameIndex;
using FunctionSet = hashing::FlatHashSet<std::string_view>;

// The one function among the nested functions named `name` that the innermost function enclosing `f` (or `f`
// itself) defines and `accept` takes: lexical scope, where that name shadows every other function of the name.
// None when no enclosing function defines one, or two are as good.
template <typename Accept>
std::optional<std::string_view> in_enclosing_scope(const call_edges::NameLists* nested, std::string_view name,
                                                   const ParsedFunction& f, const FunctionSet& functions,
                                                   Accept accept) {
  std::optional<std::string_view> found;
  std::size_t deepest = 0;
  bool tied = false;
  for (const std::string_view candidate : FunctionNameIndex::in(nested, name)) {
    const auto split = call_edges::split_call_target(candidate);
    // Only a function's scope encloses: a class body does not hold the names its methods use bare.
    if (!split || !functions.contains(split->first) || !call_edges::encloses(split->first, f.qualified_name) ||
        split->first.size() < deepest || !accept(candidate)) {
      continue;
    }
    tied = split->first.size() == deepest && found;
    deepest = split->first.size();
    found = candidate;
  }
  return tied ? std::nullopt : found;
}

// A lookup through the caller's imports that never applies: the name index alone decides.
struct NoImports {
  template <typename Accept>
  std::optional<std::optional<std::string_view>> operator()(std::string_view, const ParsedFunction&, Accept) const {
    return std::nullopt;
  }
};

// Whether the references of a file of `language` are followed through its imports (see
// CallRules::references_through_imports).
bool follows_imports(std::string_view language) { return call_rules_of(language).references_through_imports; }

// Follows a name whose head the caller's file binds by an import: none when no import binds it (or the file's
// references keep the name rule); else the one function the import reaches that `accept` takes, or none inside
// when it reaches no such function or several.
class ThroughImports {
 public:
  ThroughImports(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files) {
    for (const ParsedFile& file : files) {
      if (follows_imports(file.language)) following_.insert(file.path);
    }
    if (!following_.empty()) indexes_ = call_edges::build_import_indexes(functions, files);
  }

  template <typename Accept>
  std::optional<std::optional<std::string_view>> operator()(std::string_view name, const ParsedFunction& f,
                                                            Accept accept) {
    if (!following_.contains(f.file_path)) return std::nullopt;
    const auto reached = call_edges::follow_import_binding(name, f.file_path, indexes_, scratch_);
    if (!reached) return std::nullopt;
    std::optional<std::string_view> found;
    for (const std::string_view candidate : *reached) {
      if (!accept(candidate) || candidate == found) continue;
      if (found) return std::optional<std::string_view>();
      found = candidate;
    }
    return found;
  }

 private:
  call_edges::CallIndexes indexes_;
  hashing::FlatHashSet<std::string_view> following_;
  std::string scratch_;
};

// Runs `emit(target, item)` for each item of `f` whose lookup name (none: skip the item) denotes one function
// that `accept(item, target)` takes, other than `f` itself, once per target: where `is_qualified(item)`, the
// function whose qualified name the lookup name is; else the one an enclosing function defines, else the one
// the file's import of the name's head reaches, else (no import binds it) the one visible function of the name.
template <typename Items, typename NameOf, typename IsQualified, typename Accept, typename Imports, typename Emit>
void resolve_each(const FunctionNameIndex& index, const FunctionSet& functions, const ParsedFunction& f,
                  const Items& items, NameOf name_of, IsQualified is_qualified, Accept accept, Imports& imports,
                  Emit emit) {
  const call_edges::NameLists* nested = index.nested(f.file_path);
  hashing::FlatHashSet<std::string_view> emitted;
  for (const auto& item : items) {
    const std::optional<std::string_view> name = name_of(item);
    if (!name) continue;
    const auto takes = [&](std::string_view candidate) { return accept(item, candidate); };
    std::optional<std::string_view> target;
    if (is_qualified(item)) {
      if (const auto whole = functions.find(*name); whole != functions.end() && takes(*whole)) target = *whole;
    } else {
      target = in_enclosing_scope(nested, *name, f, functions, takes);
    }
    if (!target && !is_qualified(item)) {
      if (const auto imported = imports(*name, f, takes)) {
        target = *imported;
      } else {
        target = call_edges::unique_visible_function(index, nested, *name, takes);
      }
    }
    if (!target || *target == f.qualified_name || !emitted.insert(*target).second) continue;
    emit(*target, item);
  }
}

FunctionSet function_names(std::span<const ParsedFunction> functions) {
  FunctionSet names;
  names.reserve(functions.size());
  for (const ParsedFunction& f : functions) names.insert(f.qualified_name);
  return names;
}

}  // namespace

std::optional<std::string_view> decorator_lookup_name(std::string_view decorator) {
  const std::string_view head = trim_unicode_space(decorator.substr(0, decorator.find('(')));
  if (head.empty()) return std::nullopt;
  if (const std::size_t colons = head.rfind("::"); colons != std::string_view::npos) return head.substr(colons + 2);
  if (const std::size_t dot = head.rfind('.'); dot != std::string_view::npos) return head.substr(dot + 1);
  return head;
}

std::vector<DecoratorEdge> resolve_decorators(std::span<const ParsedFunction> functions) {
  std::vector<DecoratorEdge> out;
  const FunctionNameIndex index = call_edges::build_function_name_index(functions);
  const FunctionSet names = function_names(functions);
  NoImports no_imports;
  for (const ParsedFunction& f : functions) {
    if (f.decorators.empty()) continue;
    resolve_each(index, names, f, f.decorators, [](const std::string& text) { return decorator_lookup_name(text); },
                 [](const std::string&) { return false; }, [](const std::string&, std::string_view) { return true; },
                 no_imports,
                 [&](std::string_view target, const std::string& text) {
                   out.push_back({std::string(target), f.qualified_name, text});
                 });
  }
  return out;
}

std::vector<FunctionRefEdge> resolve_function_references(std::span<const ParsedFunction> functions,
                                                         std::span<const ParsedFile> files) {
  std::vector<FunctionRefEdge> out;
  ThroughImports imports(functions, files);
  const FunctionNameIndex index = call_edges::build_function_name_index(functions);
  const FunctionSet names = function_names(functions);
  hashing::FlatHashSet<std::string_view> methods;
  for (const ParsedFunction& f : functions) {
    if (f.is_method) methods.insert(f.qualified_name);
  }
  const auto fits = [&](const NameRef& ref, std::string_view candidate) {
    return ref.target == RefTarget::any || methods.contains(candidate) == (ref.target == RefTarget::method);
  };
  for (const ParsedFunction& f : functions) {
    if (f.function_refs.empty()) continue;
    resolve_each(index, names, f, f.function_refs,
                 [](const NameRef& r) { return std::optional<std::string_view>(r.name); },
                 [](const NameRef& r) { return r.qualified; }, fits, imports,
                 [&](std::string_view target, const NameRef& r) {
                   out.push_back({f.qualified_name, std::string(target), r.line});
                 });
  }
  return out;
}

}  // namespace vantrel::ingest::function_edges
