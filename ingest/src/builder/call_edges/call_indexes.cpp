#include "builder/call_edges/call_indexes.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builder/call_edges/call_target.hpp"
#include "builder/call_edges/julia_dispatch.hpp"
#include "parsers/cpp/cpp_type_family.hpp"
#include "parsers/csharp/csharp_readers.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::call_edges {

namespace {

// The separator between a module, its types and their members in qualified names: "::" in the languages whose
// module paths use it, "." in all others (a TypeScript or Go module path holds "/", its members follow a ".").
std::string_view member_separator(const LanguageEntry& spec) {
  return spec.module_separator == "::" ? std::string_view("::") : std::string_view(".");
}


void add_to(FunctionNameIndex& index, const ParsedFunction& f, bool nested, std::string_view key) {
  NameLists& lists = nested ? index.nested_by_file[f.file_path] : index.top_level;
  lists[key].push_back(f.qualified_name);
}

// The package target a Swift file lies in (`Sources/<target>/...`, `Tests/<target>/...`), which its module
// begins with (`<target>.<file>`); empty for a file whose module its folders make up.
std::string_view swift_target(const ParsedFile& file) {
  const std::string_view module = file.module;
  const std::string_view target = module.substr(0, module.find('.'));
  if (target.empty() || target.size() == module.size()) return {};
  const std::string_view path = file.path;
  for (const std::string_view folder : {std::string_view("Sources/"), std::string_view("Tests/")}) {
    for (std::size_t at = path.find(folder); at != std::string_view::npos; at = path.find(folder, at + 1)) {
      const std::string_view rest = path.substr(at + folder.size());
      if ((at == 0 || path[at - 1] == '/') && rest.starts_with(target) && rest.size() > target.size() &&
          rest[target.size()] == '/') {
        return target;
      }
    }
  }
  return {};
}

// Every ancestor of `child` through the parent lists, itself excluded; each name is expanded once, so cycles
// end.
hashing::FlatHashSet<std::string_view> collect_ancestors(
    std::string_view child, const hashing::FlatHashMap<std::string_view, std::vector<std::string_view>>& parents) {
  hashing::FlatHashSet<std::string_view> found;
  std::vector<std::string_view> stack = parents.at(child);
  while (!stack.empty()) {
    const std::string_view parent = stack.back();
    stack.pop_back();
    if (parent == child) continue;
    if (!found.insert(parent).second) continue;
    if (const auto* grand = find_in(parents, parent)) stack.insert(stack.end(), grand->begin(), grand->end());
  }
  return found;
}

}  // namespace

std::span<const std::string_view> FunctionNameIndex::top(std::string_view key) const { return in(&top_level, key); }

std::span<const std::string_view> FunctionNameIndex::in(const NameLists* lists, std::string_view key) {
  if (lists == nullptr) return {};
  const auto* list = find_in(*lists, key);
  return list == nullptr ? std::span<const std::string_view>{} : std::span<const std::string_view>(*list);
}

const NameLists* FunctionNameIndex::nested(std::string_view file) const { return find_in(nested_by_file, file); }

std::optional<std::string_view> CallIndexes::owner_of(std::string_view function) const {
  if (const auto split = split_call_target(function)) return split->first;
  if (!backslash_named_methods.contains(function)) return std::nullopt;
  return function.substr(0, function.rfind('\\'));
}

std::optional<std::string_view> CallIndexes::owner_short_of(std::string_view function) const {
  if (const auto parts = split_qualifier(function)) return parts->simple_qualifier;
  return owner_of(function);
}

const std::string* CallIndexes::file_of_function(std::string_view qualified_name) const {
  const auto* record = find_in(record_of, qualified_name);
  return record == nullptr ? nullptr : &(*record)->file_path;
}

std::uint8_t CallIndexes::group_of_function(std::string_view qualified_name) const {
  if (const auto* file = file_of_function(qualified_name)) {
    if (const auto* group = find_in(group_of_file, *file)) return *group;
  }
  return group_from_name(qualified_name);
}

const rust_workspace::RustCrate* CallIndexes::crate_of_function(std::string_view qualified_name) const {
  const auto* file = file_of_function(qualified_name);
  if (file == nullptr) return nullptr;
  const auto* crate = find_in(crate_of_file, *file);
  return crate == nullptr ? nullptr : *crate;
}

const CallRules& CallIndexes::rules_of(std::string_view file) const {
  const auto* rules = find_in(rules_of_file, file);
  return rules == nullptr ? call_rules_of({}) : **rules;
}

std::string_view CallIndexes::group_key(std::uint8_t group) {
  static constexpr std::string_view kKeys[] = {"0", "1", "2"};
  return group < 3 ? kKeys[group] : std::string_view("?");
}

std::span<const std::uint32_t> CallIndexes::positions(const NamePositions& index, std::string_view name,
                                                      std::string_view key) {
  return index.find(name, key);
}

NamePositions::NameSlice NamePositions::slice(std::string_view name) const {
  const Range* range = find_in(names_, name);
  if (range == nullptr) return {};
  return {std::span<const std::string_view>(keys_).subspan(range->begin, range->size),
          std::span<const std::uint32_t>(positions_).subspan(range->begin, range->size)};
}

std::span<const std::uint32_t> NamePositions::find(const NameSlice& slice, std::string_view key) {
  const auto [first, last] = std::equal_range(slice.keys.begin(), slice.keys.end(), key);
  return slice.positions.subspan(static_cast<std::size_t>(first - slice.keys.begin()),
                                 static_cast<std::size_t>(last - first));
}

std::span<const std::uint32_t> NamePositions::find(std::string_view name, std::string_view key) const {
  return find(slice(name), key);
}

void NamePositions::add_name(std::string_view name, std::vector<std::pair<std::string_view, std::uint32_t>>& pairs) {
  if (pairs.empty()) return;
  std::sort(pairs.begin(), pairs.end());
  names_.emplace(name, Range{static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(pairs.size())});
  for (const auto& [key, position] : pairs) {
    keys_.push_back(key);
    positions_.push_back(position);
  }
}

namespace {

using PositionPairs = std::vector<std::pair<std::string_view, std::uint32_t>>;

// Fills one family of per-name position lists over the names with many top-level candidates: `keys_of`
// appends the (key, position) pairs of one candidate. The pair list is reused from name to name, so a name
// costs no allocation once it has grown.
template <class KeysOf>
void index_family(const CallIndexes& idx, NamePositions& family, KeysOf keys_of) {
  PositionPairs pairs;
  for (const auto& [name, list] : idx.by_name.top_level) {
    if (list.size() < kIndexedCandidates) continue;
    pairs.clear();
    for (std::uint32_t p = 0; p < list.size(); ++p) keys_of(list[p], p, pairs);
    family.add_name(name, pairs);
  }
}

// Fills the seven position families, each on a thread of its own: they only read the finished name, file,
// group and method tables.
void index_positions(CallIndexes& idx) {
  const CallIndexes& read = idx;
  tessel::graph::parallel::invoke_parallel(
      tessel::graph::parallel::available_parallelism(),
      [&] {
        index_family(read, idx.by_owner_short, [](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          if (const auto split = split_call_target(c)) pairs.emplace_back(simple_part(split->first), p);
        });
      },
      [&] {
        index_family(read, idx.by_owner, [](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          if (const auto split = split_call_target(c)) pairs.emplace_back(split->first, p);
        });
      },
      [&] {
        index_family(read, idx.by_file, [&](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          if (const auto* file = read.file_of_function(c)) pairs.emplace_back(*file, p);
        });
      },
      [&] {
        index_family(read, idx.by_prefix, [](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          for (std::size_t i = 1; i < c.size(); ++i) {
            if (c[i] == '.' || (c[i] == ':' && c.substr(i).starts_with("::"))) pairs.emplace_back(c.substr(0, i), p);
          }
        });
      },
      [&] {
        index_family(read, idx.by_group, [&](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          pairs.emplace_back(CallIndexes::group_key(read.group_of_function(c)), p);
        });
      },
      [&] {
        index_family(read, idx.by_kind, [&](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          pairs.emplace_back(read.methods.contains(c) ? CallIndexes::kMethodKind : CallIndexes::kFreeKind, p);
        });
      },
      [&] {
        if (read.crate_of_file.empty()) return;
        index_family(read, idx.by_crate, [&](std::string_view c, std::uint32_t p, PositionPairs& pairs) {
          const rust_workspace::RustCrate* crate = read.crate_of_function(c);
          pairs.emplace_back(crate == nullptr ? CallIndexes::kNoCrate : std::string_view(crate->directory), p);
        });
      });
}

}  // namespace

bool names_tree_type(std::string_view type, const CallIndexes& idx) {
  const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = 0; at < type.size();) {
    if (!word_char(type[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < type.size() && word_char(type[end])) ++end;
    if (idx.tree_type_names.contains(type.substr(at, end - at))) return true;
    at = end;
  }
  return false;
}

FunctionNameIndex build_function_name_index(std::span<const ParsedFunction> functions) {
  FunctionNameIndex index;
  index.top_level.reserve(functions.size());
  for (const ParsedFunction& f : functions) {
    if (!f.is_overload_signature) add_to(index, f, has_nesting_depth(f), f.name);
  }
  return index;
}

namespace {

void index_qualified_names(CallIndexes& idx, std::span<const ParsedFunction> functions) {
  idx.by_qualified.top_level.reserve(functions.size());
  for (const ParsedFunction& f : functions) {
    if (f.is_overload_signature) continue;
    const bool nested = has_nesting_depth(f);
    add_to(idx.by_qualified, f, nested, f.qualified_name);
    if (const auto base = digest_base(f.qualified_name)) add_to(idx.by_qualified, f, nested, *base);
  }
}

void index_methods(CallIndexes& idx, std::span<const ParsedFunction> functions) {
  for (const ParsedFunction& f : functions) {
    if (!f.is_overload_signature && f.is_method) idx.methods.insert(f.qualified_name);
  }
}

// A PHP method is named under its class's qualified name (`App\Models\User\save`): the class is its owner, by
// that whole name, as a PHP receiver's class and bases are written.
void index_backslash_named_methods(CallIndexes& idx, std::span<const ParsedFunction> functions) {
  for (const ParsedFunction& f : functions) {
    if (f.is_method && f.qualified_name.find('\\') != std::string::npos && !split_call_target(f.qualified_name)) {
      idx.backslash_named_methods.insert(f.qualified_name);
    }
  }
}

void index_function_records(CallIndexes& idx, std::span<const ParsedFunction> functions) {
  idx.record_of.reserve(functions.size());
  for (const ParsedFunction& f : functions) idx.record_of.insert_or_assign(f.qualified_name, &f);
}

// Lists a Dart module under each name a `package:` URI can give it: the one its package's pubspec.yaml gives
// it, else its text from the folder before a `.lib.` on. A library and its `part` files share a module, which
// is listed once.
void index_package_library(CallIndexes& idx, const ParsedFile& file) {
  const std::string_view module = file.module;
  const auto list = [&idx, module](std::string_view name) {
    std::vector<std::string_view>& libraries = idx.dart_package_libraries[name];
    if (std::find(libraries.begin(), libraries.end(), module) == libraries.end()) libraries.push_back(module);
  };
  if (!file.package_library.empty()) {
    list(file.package_library);
    return;
  }
  constexpr std::string_view kLib = ".lib.";
  for (std::size_t at = module.find(kLib); at != std::string_view::npos; at = module.find(kLib, at + 1)) {
    const std::size_t package = module.rfind('.', at == 0 ? 0 : at - 1);
    if (package == std::string_view::npos) continue;  // the module is already its package's name
    list(module.substr(package + 1));
  }
}

void index_files(CallIndexes& idx, std::span<const ParsedFile> files, const rust_workspace::RustWorkspace* crates) {
  for (const ParsedFile& file : files) {
    const LanguageEntry* spec = language_entry(file.language);
    const CallRules& rules = call_rules_of(file.language);
    if (crates != nullptr && rules.crates) {
      if (const rust_workspace::RustCrate* crate = crates->crate_of_file(file.path)) {
        idx.crate_of_file.insert_or_assign(file.path, crate);
      }
    }
    if (spec != nullptr) {
      idx.rules_of_file.insert_or_assign(file.path, &spec->call_rules);
      idx.group_of_file.insert_or_assign(file.path, spec->lang_group);
      idx.separator_of_file.insert_or_assign(file.path, member_separator(*spec));
      auto [builtins, fresh] = idx.builtins_of_language.try_emplace(spec->name);
      if (fresh) builtins->second.insert(spec->builtins.begin(), spec->builtins.end());
      if (rules.receivers == CallRules::Receivers::cpp) idx.cpp_files.insert(file.path);
      if (rules.receivers == CallRules::Receivers::csharp) idx.csharp_files.insert(file.path);
      if (const std::string_view target = rules.package_targets ? swift_target(file) : std::string_view{};
          !target.empty()) {
        idx.swift_target_of_file.insert_or_assign(file.path, target);
      }
    }
    if (!file.imports.empty()) {
      idx.imports_of_file.insert_or_assign(file.path, &file.imports);
      std::vector<std::string_view> sorted(file.imports.begin(), file.imports.end());
      std::sort(sorted.begin(), sorted.end());
      sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
      idx.sorted_imports_of_file.insert_or_assign(file.path, std::move(sorted));
    }
    if (!file.exports.empty()) idx.exports_of_file.insert_or_assign(file.path, &file.exports);
    if (!file.bindings.empty()) {
      auto& bound = idx.bindings_of_file[file.path];
      for (const NameBinding& binding : file.bindings) bound.insert_or_assign(binding.name, binding.target);
    }
    if (!file.module.empty()) idx.files_of_module[file.module].push_back(file.path);
    if ((rules.package_classes || rules.package_scope) && !file.module.empty()) {
      idx.package_of_file.insert_or_assign(file.path, file.module);
    }
    if (rules.libraries) {
      idx.dart_library_of_file.insert_or_assign(file.path, file.module);
      index_package_library(idx, file);
      if (!file.exported_libraries.empty()) idx.dart_exports_of_file.insert_or_assign(file.path, &file.exported_libraries);
      if (!file.imported_libraries.empty()) idx.dart_imports_of_file.insert_or_assign(file.path, &file.imported_libraries);
    }
  }
  // Filled once every language's set exists: the sets do not move after that.
  for (const ParsedFile& file : files) {
    if (const LanguageEntry* spec = language_entry(file.language)) {
      idx.builtins_of_file.insert_or_assign(file.path, &idx.builtins_of_language.at(spec->name));
    }
  }
}

void index_ancestors(CallIndexes& idx, std::span<const TypeRelation> type_relations) {
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> parents;
  hashing::FlatHashSet<std::string_view> disagreeing_aliases;
  for (const TypeRelation& relation : type_relations) {
    if (relation.kind == "alias" && relation.target && relation.target->find('<') != std::string::npos) {
      const std::string_view alias = simple_part(relation.type_name);
      const auto [at, fresh] = idx.cpp_alias_targets.try_emplace(alias, *relation.target);
      if (!fresh && at->second != *relation.target) disagreeing_aliases.insert(alias);
    }
    if (relation.kind == "using" && relation.target) {
      const std::string_view used = *relation.target;
      const std::size_t cut = used.rfind("::");
      if (cut == std::string_view::npos) continue;
      const std::string_view base = used.substr(0, cut);
      idx.using_members[simple_part(relation.type_name)].emplace_back(used.substr(cut + 2),
                                                                      simple_part(base.substr(0, base.find('<'))));
      continue;
    }
    // An alias (`using string_view = basic_string_view<char>`) has the methods of the class it names.
    const bool parent = relation.kind == "extends" || relation.kind == "implements" || relation.kind == "alias";
    if (!parent || !relation.target) continue;
    // A generic base is written with its arguments (`detail::buffer<T>`); its methods are owned by the type's
    // own name, and an argument's own scopes (`Base<ns::T>`) are no part of that name.
    const std::string_view target = *relation.target;
    const std::string_view child =
        relation.generic_type_name.empty() ? simple_part(relation.type_name) : relation.generic_type_name;
    parents[child].push_back(relation.generic_target.empty() ? simple_part(target.substr(0, target.find('<')))
                                                             : std::string_view(relation.generic_target));
  }
  for (const std::string_view alias : disagreeing_aliases) idx.cpp_alias_targets.erase(alias);
  for (const auto& [child, unused] : parents) idx.ancestors.emplace(child, collect_ancestors(child, parents));
}

void index_tree_type_names(CallIndexes& idx, std::span<const TypeRelation> type_relations,
                           std::span<const ParsedField> fields, std::span<const ParsedClass> classes) {
  for (const TypeRelation& relation : type_relations) idx.tree_type_names.insert(simple_part(relation.type_name));
  for (const ParsedField& field : fields) idx.tree_type_names.insert(simple_part(field.owner));
  for (const ParsedClass& type : classes) {
    idx.tree_type_names.insert(type.name);
    idx.class_names.insert(type.name);
    idx.class_qualified_names.insert(type.qualified_name);
    if (type.type_parameters) idx.class_type_parameters.emplace(type.qualified_name, *type.type_parameters);
    if (type.qualified_name.find("::") != std::string::npos) idx.cpp_class_paths.insert(scope_path(type.qualified_name));
    if (type.kind == "extension") idx.extension_types.insert(type.qualified_name);
  }
}

// An included file's path as the tree stores it: `include("a/b.jl")` names it from the including file's
// directory.
std::string included_path(std::string_view includer, std::string_view target) {
  const std::filesystem::path directory = std::filesystem::path(includer).parent_path();
  return (directory / std::filesystem::path(target)).lexically_normal().generic_string();
}

void index_julia_imported_functions(CallIndexes& idx, std::span<const ParsedFile> files) {
  hashing::FlatHashMap<std::string, const ParsedFile*> julia_files;
  for (const ParsedFile& file : files) {
    if (call_rules_of(file.language).multiple_dispatch) julia_files.insert_or_assign(file.path, &file);
  }
  // `include` evaluates a file in the including module, so an import in any file of an include tree binds the
  // name in all of them: the names are gathered at the tree's top file and handed to every file below it.
  hashing::FlatHashMap<const ParsedFile*, const ParsedFile*> includer_of;
  for (const ParsedFile& file : files) {  // in input order: a file included twice belongs to its first includer
    if (!call_rules_of(file.language).multiple_dispatch) continue;
    for (const std::string& target : file.imports) {
      if (!target.ends_with(".jl")) continue;
      const auto included = julia_files.find(included_path(file.path, target));
      if (included != julia_files.end() && included->second != &file) includer_of.try_emplace(included->second, &file);
    }
  }
  const auto top_of = [&includer_of](const ParsedFile* file) {
    // An include cycle has no top: the walk stops after as many steps as there are includes.
    for (std::size_t steps = 0; steps <= includer_of.size(); ++steps) {
      const auto up = includer_of.find(file);
      if (up == includer_of.end()) break;
      file = up->second;
    }
    return file;
  };
  hashing::FlatHashMap<const ParsedFile*, hashing::FlatHashSet<std::string_view>> names_of_top;
  for (const auto& [path, file] : julia_files) {
    if (!file->imported_functions.empty()) {
      names_of_top[top_of(file)].insert(file->imported_functions.begin(), file->imported_functions.end());
    }
  }
  if (names_of_top.empty()) return;
  for (const auto& [path, file] : julia_files) {
    const auto names = names_of_top.find(top_of(file));
    if (names != names_of_top.end()) idx.julia_imported_functions.insert_or_assign(file->path, names->second);
  }
}

void index_returned_classes(CallIndexes& idx, std::span<const ParsedFunction> functions) {
  if (idx.cpp_files.empty()) return;
  hashing::FlatHashSet<std::string_view> type_names;
  for (const ParsedFunction& f : functions) {
    const auto owner = idx.owner_short_of(f.qualified_name);
    if (!owner || !idx.methods.contains(f.qualified_name)) continue;
    const auto* file = idx.file_of_function(f.qualified_name);
    if (file != nullptr && idx.cpp_files.contains(*file)) type_names.insert(*owner);
  }
  for (const auto& [type, unused] : idx.ancestors) type_names.insert(type);
  idx.returned_class = build_returned_classes(functions, idx.cpp_files, type_names);
  idx.returned_scoped_class = build_scoped_returned_classes(functions, idx.cpp_files);
  idx.returned_pointee = build_returned_pointees(functions, idx.cpp_files);
}

void index_declared_properties(CallIndexes& idx, std::span<const ParsedFile> files) {
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> disagreeing;
  for (const ParsedFile& file : files) {
    for (const DeclaredProperty& property : file.declared_properties) {
      const std::pair<std::string_view, std::string_view> key{property.owner, property.name};
      if (disagreeing.contains(key)) continue;
      const auto [at, fresh] = idx.property_class.try_emplace(key, property.class_name);
      if (!fresh && at->second != property.class_name) {
        idx.property_class.erase(key);
        disagreeing.insert(key);
      }
    }
  }
}

void index_member_classes(CallIndexes& idx, std::span<const ParsedField> fields) {
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> disagreeing;
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> disagreeing_pointees;
  // Keeps the class one simple class name's members of the name agree on; none where two disagree.
  const auto record = [](auto& table, auto& disagreeing_keys, const auto& key, std::string class_name) {
    if (disagreeing_keys.contains(key)) return;
    const auto [at, fresh] = table.try_emplace(key, class_name);
    if (class_name.empty() || (!fresh && at->second != class_name)) {
      table.erase(key);
      disagreeing_keys.insert(key);
    }
  };
  for (const ParsedField& field : fields) {
    const bool csharp = idx.csharp_files.contains(field.file_path);
    if (!field.type || !(csharp || idx.cpp_files.contains(field.file_path))) continue;
    const std::pair<std::string_view, std::string_view> key{simple_part(field.owner), field.name};
    // A pointer member's value is no object of its class: it states no class, as a built-in's does; the
    // object it points at is of that class.
    std::string class_name = csharp               ? csharp::declared_type_name(*field.type)
                             : field.holds_pointer ? std::string()
                                                   : cpp::cpp_class_name(*field.type);
    record(idx.member_class, disagreeing, key, std::move(class_name));
    if (!csharp) {
      record(idx.member_pointee, disagreeing_pointees, key,
             field.holds_pointer ? cpp::cpp_class_name(*field.type) : cpp::smart_pointee_class(*field.type));
    }
  }
}


void index_library_constants(CallIndexes& idx, std::span<const ParsedConstant> constants) {
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> of_tree_types;
  for (const ParsedConstant& constant : constants) {
    if (constant.kind == "type_alias") continue;
    const std::pair<std::string_view, std::string_view> key{constant.file_path, constant.name};
    // A name that is also a type's is read as the type (`ASCII.isDigit(c)` beside an `int ASCII`).
    if (!constant.type_annotation || names_tree_type(*constant.type_annotation, idx) ||
        idx.tree_type_names.contains(constant.name)) {
      of_tree_types.insert(key);
      idx.library_constants.erase(key);
    } else if (!of_tree_types.contains(key)) {
      idx.library_constants.insert(key);
    }
  }
}

}  // namespace

CallIndexes build_import_indexes(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files) {
  CallIndexes idx;
  index_qualified_names(idx, functions);
  index_methods(idx, functions);
  index_files(idx, files, nullptr);
  return idx;
}

namespace {

// A C++ function's name without its module and its overload digest: what its declaration and a definition of
// it in another module share (`include/spec/spec::ns::T::f` and `src/spec::ns::T::f`). Empty for a name outside
// its file's module.
std::string_view member_key(const ParsedFunction& f,
                            const hashing::FlatHashMap<std::string_view, std::string_view>& module_of) {
  const auto* module = find_in(module_of, f.file_path);
  const std::string_view name = digest_base(f.qualified_name).value_or(f.qualified_name);
  if (module == nullptr || module->empty() || !name.starts_with(*module) ||
      !name.substr(module->size()).starts_with("::")) {
    return {};
  }
  return name.substr(module->size() + 2);
}

// The module of each C++ file.
hashing::FlatHashMap<std::string_view, std::string_view> cpp_modules(const CallIndexes& idx,
                                                                    std::span<const ParsedFile> files) {
  hashing::FlatHashMap<std::string_view, std::string_view> module_of;
  for (const ParsedFile& file : files) {
    if (idx.cpp_files.contains(file.path)) module_of.insert_or_assign(file.path, file.module);
  }
  return module_of;
}

// The one file that includes each header of the tree where exactly one does and it is a source file: what the
// header declares is that file's alone.
hashing::FlatHashMap<std::string_view, std::string_view> private_headers(const CallIndexes& idx,
                                                                        std::span<const ParsedFile> files) {
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> by_last_part;
  for (const ParsedFile& file : files) {
    if (!idx.cpp_files.contains(file.path) || is_cpp_source_file(file.path)) continue;
    const std::size_t cut = file.path.rfind('/');
    by_last_part[std::string_view(file.path).substr(cut == std::string::npos ? 0 : cut + 1)].push_back(file.path);
  }
  hashing::FlatHashMap<std::string_view, std::vector<std::string_view>> includers;
  for (const ParsedFile& file : files) {
    if (!idx.cpp_files.contains(file.path)) continue;
    for (const std::string& include : file.imports) {
      const std::size_t cut = include.rfind('/');
      const std::string_view last_part = std::string_view(include).substr(cut == std::string::npos ? 0 : cut + 1);
      const auto* headers = find_in(by_last_part, last_part);
      if (headers == nullptr) continue;
      for (const std::string_view header : *headers) {
        if (!include_names(include, header)) continue;
        std::vector<std::string_view>& list = includers[header];
        if (std::find(list.begin(), list.end(), file.path) == list.end()) list.push_back(file.path);
      }
    }
  }
  hashing::FlatHashMap<std::string_view, std::string_view> out;
  for (const auto& [header, list] : includers) {
    if (list.size() == 1 && is_cpp_source_file(list.front())) out.emplace(header, list.front());
  }
  return out;
}

void index_cpp_definitions(CallIndexes& idx, std::span<const ParsedFunction> functions,
                           std::span<const ParsedFile> files) {
  if (idx.cpp_files.empty()) return;
  const hashing::FlatHashMap<std::string_view, std::string_view> module_of = cpp_modules(idx, files);
  const auto cpp_function = [&](const ParsedFunction& f) { return module_of.contains(f.file_path); };
  // A `static` free function is its own file's: no other file's declaration names it.
  const auto file_local = [](const ParsedFunction& f) { return !f.is_method && f.visibility == "private"; };
  hashing::FlatHashMap<std::string_view, std::vector<const ParsedFunction*>> definitions;
  for (const ParsedFunction& f : functions) {
    if (!cpp_function(f) || f.is_declaration || file_local(f)) continue;
    if (const std::string_view key = member_key(f, module_of); !key.empty()) definitions[key].push_back(&f);
  }
  if (definitions.empty()) return;
  for (const ParsedFunction& d : functions) {
    if (!cpp_function(d) || !d.is_declaration) continue;
    const std::string_view key = member_key(d, module_of);
    const auto* found = key.empty() ? nullptr : find_in(definitions, key);
    if (found == nullptr) continue;
    for (const ParsedFunction* f : *found) {
      if (f->qualified_name == d.qualified_name || !same_parameter_types(d, *f)) continue;
      std::vector<std::string_view>& list = idx.cpp_definitions_of[d.qualified_name];
      if (std::find(list.begin(), list.end(), f->qualified_name) == list.end()) list.push_back(f->qualified_name);
    }
  }
}

// The definitions in source files that no header others include declares (see CallIndexes::cpp_source_only).
void index_cpp_source_definitions(CallIndexes& idx, std::span<const ParsedFunction> functions,
                                  std::span<const ParsedFile> files) {
  if (idx.cpp_files.empty()) return;
  const hashing::FlatHashMap<std::string_view, std::string_view> module_of = cpp_modules(idx, files);
  const hashing::FlatHashMap<std::string_view, std::string_view> private_to = private_headers(idx, files);
  // Per declared name: the sources that see it through a private header; none where some other file does.
  hashing::FlatHashMap<std::string_view, std::optional<std::vector<std::string_view>>> declared;
  // A declaration whose head a macro hides (`LIB_API Result Make();` read as a member of `Result`) is found by
  // its simple name and parameter count instead.
  hashing::FlatHashSet<std::pair<std::string_view, std::size_t>> shared_names;
  for (const ParsedFunction& d : functions) {
    if (!d.is_declaration || !module_of.contains(d.file_path)) continue;
    const std::string_view key = member_key(d, module_of);
    if (key.empty()) continue;
    const std::string_view* viewer = find_in(private_to, std::string_view(d.file_path));
    auto [at, fresh] = declared.try_emplace(key, std::vector<std::string_view>{});
    if (viewer == nullptr) {
      shared_names.emplace(d.name, d.parameters.size());
      at->second.reset();
      continue;
    }
    // The declaration itself is as private as its header, which sees what it declares.
    idx.cpp_source_only.insert_or_assign(d.qualified_name, std::vector<std::string_view>{*viewer, d.file_path});
    if (!at->second) continue;
    for (const std::string_view file : {*viewer, std::string_view(d.file_path)}) {
      if (std::find(at->second->begin(), at->second->end(), file) == at->second->end()) at->second->push_back(file);
    }
  }
  for (const ParsedFunction& f : functions) {
    if (f.is_declaration || !module_of.contains(f.file_path) || !is_cpp_source_file(f.file_path)) continue;
    const std::string_view key = member_key(f, module_of);
    if (key.empty() || shared_names.contains(std::pair<std::string_view, std::size_t>(f.name, f.parameters.size()))) {
      continue;
    }
    const auto* seen = find_in(declared, key);
    if (seen != nullptr && !*seen) continue;
    idx.cpp_source_only.insert_or_assign(f.qualified_name, seen == nullptr ? std::vector<std::string_view>{} : **seen);
  }
}

}  // namespace

bool is_cpp_source_file(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  const std::string_view suffix = path.substr(dot);
  return suffix == ".c" || suffix == ".cc" || suffix == ".cpp" || suffix == ".cxx" || suffix == ".c++" ||
         suffix == ".C";
}

bool include_names(std::string_view include, std::string_view path) {
  if (include.empty() || !path.ends_with(include)) return false;
  return path.size() == include.size() || path[path.size() - include.size() - 1] == '/';
}

std::optional<std::string_view> nearest_cpp_class(const CallIndexes& idx, std::string_view caller,
                                                  std::string_view simple) {
  if (idx.cpp_class_paths.empty()) return std::nullopt;
  // The caller's own name declares no class the call names.
  std::string_view scopes = enclosing_scope(scope_path(digest_base(caller).value_or(caller)));
  std::string wanted;
  for (;;) {
    wanted.assign(scopes);
    if (!scopes.empty()) wanted.append("::");
    wanted.append(simple);
    const auto found = idx.cpp_class_paths.find(std::string_view(wanted));
    if (found != idx.cpp_class_paths.end()) return *found;
    if (scopes.empty()) return std::nullopt;
    scopes = enclosing_scope(scopes);
  }
}

namespace {

void index_cpp_parameters(CallIndexes& idx, std::span<const ParsedFunction> functions) {
  if (idx.cpp_files.empty()) return;
  for (const ParsedFunction& f : functions) {
    if (!idx.cpp_files.contains(f.file_path)) continue;
    if (idx.by_name.top(f.name).size() > 1 || f.name.starts_with("operator")) {
      idx.cpp_parameters.insert_or_assign(&f, cpp_parameter_families(f));
    }
  }
}

}  // namespace

const CppParameterFamilies& cpp_parameters_of(const ParsedFunction& function, const CallIndexes& idx,
                                              CppParameterFamilies& read) {
  const auto found = idx.cpp_parameters.find(&function);
  if (found != idx.cpp_parameters.end()) return found->second;
  read = cpp_parameter_families(function);
  return read;
}

CallIndexes build_call_indexes(std::span<const ParsedFunction> functions, std::span<const ParsedFile> files,
                               std::span<const TypeRelation> type_relations,
                               const rust_workspace::RustWorkspace* crates, std::span<const ParsedField> fields,
                               std::span<const ParsedClass> classes, std::span<const ParsedConstant> constants) {
  CallIndexes idx;
  idx.crates = crates;
  // Each family fills tables of its own from the records alone, so the families are built side by side (a table
  // keyed by every qualified name is a family of its own: each is as long to fill as the others); the position
  // lists read several of them and come last.
  tessel::graph::parallel::invoke_parallel(
      tessel::graph::parallel::available_parallelism(), [&] { idx.by_name = build_function_name_index(functions); },
      [&] { index_qualified_names(idx, functions); }, [&] { index_methods(idx, functions); },
      [&] { index_backslash_named_methods(idx, functions); },
      [&] { index_function_records(idx, functions); },
      [&] { index_files(idx, files, crates); },
      [&] { index_ancestors(idx, type_relations); },
      [&] { index_tree_type_names(idx, type_relations, fields, classes); },
      [&] { index_julia_imported_functions(idx, files); }, [&] { index_declared_properties(idx, files); });
  // The position lists and the C++ return classes read the tables above and fill tables of their own.
  tessel::graph::parallel::invoke_parallel(
      tessel::graph::parallel::available_parallelism(), [&] { index_positions(idx); },
      [&] { index_returned_classes(idx, functions); }, [&] { index_member_classes(idx, fields); },
      [&] { index_library_constants(idx, constants); }, [&] { index_cpp_definitions(idx, functions, files); },
      [&] { index_cpp_source_definitions(idx, functions, files); }, [&] { index_cpp_parameters(idx, functions); },
      [&] { idx.julia_returned_kind = build_julia_returned_kinds(functions, idx); });
  return idx;
}

}  // namespace vantrel::ingest::call_edges
