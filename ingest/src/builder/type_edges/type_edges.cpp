#include "builder/type_edges/type_edges.hpp"

#include "builder/shared/text_pieces.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vantrel::ingest::type_edges {

namespace {

enum class TypeKind : std::uint8_t { class_like, interface_like, unresolved };

struct ResolvedType {
  std::string qualified_name;
  TypeKind kind;
};

struct Candidate {
  std::string_view qualified_name;
  bool is_interface;
};

// The lookups of one build_type_edges call; views of the input records.
struct TypeResolver {
  hashing::FlatHashMap<std::string_view, std::vector<Candidate>> candidates_by_name;
  hashing::FlatHashMap<std::string_view, std::string_view> file_of_type;
  hashing::FlatHashMap<std::string_view, std::string_view> module_of_type;
  hashing::FlatHashMap<std::string_view, const std::vector<std::string>*> imports_of_file;
  hashing::FlatHashSet<std::string_view> interface_names;
  hashing::FlatHashSet<std::string_view> class_names;

  void add(std::string_view name, std::string_view qualified_name, std::string_view file, bool is_interface) {
    candidates_by_name[name].push_back(Candidate{qualified_name, is_interface});
    file_of_type.insert_or_assign(qualified_name, file);
    module_of_type.insert_or_assign(qualified_name, module_prefix(qualified_name));
  }

  ResolvedType resolve(std::string_view name, std::string_view owner, TypeKind wanted) const {
    if (file_of_type.contains(name)) {
      const std::size_t dot = name.rfind('.');
      const std::string_view short_name = dot == std::string_view::npos ? name : name.substr(dot + 1);
      TypeKind kind = TypeKind::unresolved;
      if (const auto list = candidates_by_name.find(short_name); list != candidates_by_name.end()) {
        for (const Candidate& c : list->second) {
          if (c.qualified_name == name) {
            kind = c.is_interface ? TypeKind::interface_like : TypeKind::class_like;
            break;
          }
        }
      }
      return {std::string(name), kind};
    }
    const auto list = candidates_by_name.find(name);
    if (list == candidates_by_name.end() || list->second.empty()) return {std::string(name), TypeKind::unresolved};
    const auto of = [](const Candidate& c) {
      return ResolvedType{std::string(c.qualified_name), c.is_interface ? TypeKind::interface_like : TypeKind::class_like};
    };
    if (list->second.size() == 1) return of(list->second.front());
    // Several types share the short name: prefer those below the owner's imports or module, then the kind
    // the relation wants; the later candidate wins a tie.
    std::vector<std::string_view> context;
    if (const auto file = file_of_type.find(owner); file != file_of_type.end()) {
      if (const auto imports = imports_of_file.find(file->second); imports != imports_of_file.end()) {
        context.assign(imports->second->begin(), imports->second->end());
      }
    }
    if (const auto module = module_of_type.find(owner); module != module_of_type.end()) {
      if (!module->second.empty() && std::find(context.begin(), context.end(), module->second) == context.end()) {
        context.push_back(module->second);
      }
    }
    const Candidate* best = nullptr;
    std::size_t best_score = 0;
    for (const Candidate& c : list->second) {
      std::size_t score = 0;
      for (const std::string_view e : context) {
        if (c.qualified_name.size() > e.size() + 1 && c.qualified_name.starts_with(e) &&
            c.qualified_name[e.size()] == '.') {
          score = std::max(score, e.size());
        }
      }
      if (c.is_interface == (wanted == TypeKind::interface_like)) score += 100;
      if (best == nullptr || score >= best_score) {
        best = &c;
        best_score = score;
      }
    }
    return of(*best);
  }

  // Whether a relation's type is an interface: a qualified name the build defines by its own kind, a simple name
  // by whether any interface bears it.
  bool names_interface(std::string_view type_name) const {
    if (file_of_type.contains(type_name)) {
      const std::size_t dot = type_name.rfind('.');
      const auto list = candidates_by_name.find(dot == std::string_view::npos ? type_name : type_name.substr(dot + 1));
      if (list != candidates_by_name.end()) {
        for (const Candidate& c : list->second) {
          if (c.qualified_name == type_name) return c.is_interface;
        }
      }
    }
    return interface_names.contains(type_name);
  }
  bool names_class(std::string_view type_name) const {
    return (file_of_type.contains(type_name) && !names_interface(type_name)) || class_names.contains(type_name);
  }

  // A path written in `file` through the name of a crate that the file's crate depends on (`other::a::T`),
  // among that crate's types: the type at that path below the crate's root module, else the type of its last
  // segment in the crate (re-exported from a module of its own) closest to the root, of the wanted kind first.
  // None when the path names no such crate or the crate holds no such type.
  std::optional<ResolvedType> resolve_crate_path(std::string_view written, std::string_view file, TypeKind wanted,
                                                 const rust_workspace::RustWorkspace& crates) const {
    const std::size_t separator = written.find("::");
    if (separator == std::string_view::npos) return std::nullopt;
    const rust_workspace::RustCrate* from = crates.crate_of_file(file);
    if (from == nullptr) return std::nullopt;
    const rust_workspace::RustCrate* crate = crates.crate_named(*from, written.substr(0, separator));
    if (crate == nullptr || crate->root_module.empty()) return std::nullopt;
    const std::string at_path = crate->root_module + std::string(written.substr(separator));
    if (file_of_type.contains(at_path)) return resolve(at_path, {}, wanted);
    const std::size_t last = written.rfind("::");
    const auto list = candidates_by_name.find(written.substr(last + 2));
    if (list == candidates_by_name.end()) return std::nullopt;
    const std::string prefix = crate->root_module + "::";
    const Candidate* best = nullptr;
    const auto rank = [wanted](const Candidate& c) {
      return std::pair{c.is_interface != (wanted == TypeKind::interface_like), c.qualified_name.size()};
    };
    for (const Candidate& c : list->second) {
      if (!c.qualified_name.starts_with(prefix)) continue;
      if (best == nullptr || rank(c) < rank(*best)) best = &c;
    }
    if (best == nullptr) return std::nullopt;
    return ResolvedType{std::string(best->qualified_name),
                        best->is_interface ? TypeKind::interface_like : TypeKind::class_like};
  }
};

TypeResolver build_resolver(std::span<const ParsedFile> files, std::span<const ParsedClass> classes,
                            std::span<const ParsedInterface> interfaces) {
  TypeResolver r;
  for (const ParsedClass& c : classes) {
    r.add(c.name, c.qualified_name, c.file_path, false);
    r.class_names.insert(c.name);
  }
  for (const ParsedInterface& i : interfaces) {
    r.add(i.name, i.qualified_name, i.file_path, true);
    r.interface_names.insert(i.name);
  }
  for (const ParsedFile& f : files) {
    if (!f.imports.empty()) r.imports_of_file.insert_or_assign(f.path, &f.imports);
  }
  return r;
}

// First insertion wins; sorted by qualified name then written name at the end.
struct StubSet {
  hashing::FlatHashMap<std::string, ExternalStub> by_name;

  void add(const std::string& qualified_name, std::string_view written) {
    by_name.try_emplace(qualified_name, ExternalStub{qualified_name, std::string(written)});
  }
  std::vector<ExternalStub> sorted() && {
    std::vector<ExternalStub> out;
    out.reserve(by_name.size());
    for (auto& [key, stub] : by_name) out.push_back(std::move(stub));
    std::stable_sort(out.begin(), out.end(), [](const ExternalStub& a, const ExternalStub& b) {
      return a.qualified_name != b.qualified_name ? a.qualified_name < b.qualified_name : a.name < b.name;
    });
    return out;
  }
};

}  // namespace

TypeNameMap type_name_map(std::span<const ParsedClass> classes, std::span<const ParsedInterface> interfaces,
                          std::span<const ParsedEnum> enums) {
  TypeNameMap map;
  for (const ParsedClass& c : classes) map.insert_or_assign(c.name, c.qualified_name);
  for (const ParsedInterface& i : interfaces) map.insert_or_assign(i.name, i.qualified_name);
  for (const ParsedEnum& e : enums) map.insert_or_assign(e.name, e.qualified_name);
  return map;
}

std::string_view module_prefix(std::string_view qualified_name) {
  std::size_t at = qualified_name.rfind('.');
  if (at == std::string_view::npos) at = qualified_name.rfind("::");
  if (at == std::string_view::npos || at == 0) return {};
  return qualified_name.substr(0, at);
}

std::string method_owner(std::string_view method, const TypeNameMap& names) {
  std::string_view separator;
  if (method.find("::") != std::string_view::npos) {
    separator = "::";
  } else if (method.find('.') != std::string_view::npos) {
    separator = ".";
  } else if (method.find('\\') != std::string_view::npos) {
    separator = "\\";
  } else {
    return std::string(method);
  }
  const std::string_view prefix = method.substr(0, method.rfind(separator));
  const std::size_t inner = prefix.rfind(separator);
  const std::string_view short_name = inner == std::string_view::npos ? prefix : prefix.substr(inner + separator.size());
  if (const auto found = names.find(lookup_key(short_name)); found != names.end()) return found->second;
  return std::string(prefix);
}

TypeEdges build_type_edges(std::span<const TypeRelation> type_relations, std::span<const ParsedFile> files,
                           std::span<const ParsedClass> classes, std::span<const ParsedInterface> interfaces,
                           TypeNameMap& names, const rust_workspace::RustWorkspace* crates) {
  const TypeResolver resolver = build_resolver(files, classes, interfaces);
  TypeEdges edges;
  hashing::FlatHashSet<std::pair<std::string, std::string_view>> implements_seen;
  hashing::FlatHashSet<std::pair<std::string_view, std::string_view>> extends_seen;
  StubSet interface_stubs;
  StubSet class_stubs;
  const auto owner_name = [&](std::string_view written) {
    const auto found = names.find(lookup_key(written));
    return found != names.end() ? found->second : std::string(written);
  };
  // The file a relation is written in: its first method's, else its type's.
  const auto relation_file = [&](const TypeRelation& relation) -> std::string_view {
    if (!relation.methods.empty()) return relation.methods.front().file_path;
    const auto file = resolver.file_of_type.find(owner_name(relation.type_name));
    return file == resolver.file_of_type.end() ? std::string_view() : file->second;
  };
  // A method qualified below a type the build defines belongs to that type; the simple-name map, where another
  // module's type of the same name may have the last word, decides only for the others (a Rust impl block in
  // another module than its type).
  const auto add_methods = [&](const TypeRelation& relation) {
    for (const ParsedFunction& method : relation.methods) {
      const std::string_view prefix = module_prefix(method.qualified_name);
      edges.has_method.emplace_back(resolver.file_of_type.contains(prefix) ? std::string(prefix)
                                                                          : method_owner(method.qualified_name, names),
                                    method.qualified_name);
    }
  };
  // Steps shared by "implements" and by "extends" whose parent is an interface.
  // A type never implements or extends itself: a written name that resolves to the relation's own type names
  // another type of the same short name that no parsed file defines (`impl Hasher for Hasher` of a trait brought
  // in from outside), so the pair is left out rather than turned into a loop.
  // The implementing type is the one its methods are qualified below where the build defines it: two modules'
  // types of one simple name (a Unix and a Windows ChildStdio) each keep their own impl, where the simple-name map
  // would give both to the last. A pair repeats only for the same implementing type.
  const auto add_implements = [&](const TypeRelation& relation, const ResolvedType& target, bool defined) {
    const std::string_view prefix =
        relation.methods.empty() ? std::string_view() : module_prefix(relation.methods.front().qualified_name);
    const std::string owner =
        resolver.file_of_type.contains(prefix) ? std::string(prefix) : owner_name(relation.type_name);
    if (owner == target.qualified_name) return;
    if (!implements_seen.emplace(owner, *relation.target).second) return;
    edges.implements.emplace_back(owner, target.qualified_name);
    if (defined || resolver.interface_names.contains(*relation.target)) return;
    interface_stubs.add(target.qualified_name, *relation.target);
    names.try_emplace(*relation.target, target.qualified_name);
  };
  for (const TypeRelation& relation : type_relations) {
    if (relation.kind == "inherent") {
      add_methods(relation);
    } else if (relation.kind == "implements" && relation.target) {
      std::optional<ResolvedType> in_crate;
      if (crates != nullptr) {
        in_crate = resolver.resolve_crate_path(*relation.target, relation_file(relation), TypeKind::interface_like,
                                               *crates);
      }
      if (in_crate) {
        add_implements(relation, *in_crate, true);
      } else {
        add_implements(relation, resolver.resolve(*relation.target, relation.type_name, TypeKind::interface_like),
                       false);
      }
      add_methods(relation);
    } else if (relation.kind == "extends" && relation.target) {
      // A class extends a class and an interface an interface, where both of a name exist.
      const bool child_is_interface = resolver.names_interface(relation.type_name);
      const ResolvedType parent = resolver.resolve(*relation.target, relation.type_name,
                                                   child_is_interface ? TypeKind::interface_like : TypeKind::class_like);
      // A class that "extends" an interface implements it; an interface that extends one stays an interface
      // below another, so the pair is an EXTENDS between the two interface nodes and neither side is a class.
      if (parent.kind == TypeKind::interface_like && !child_is_interface) {
        add_implements(relation, parent, false);
        continue;
      }
      const std::string child = owner_name(relation.type_name);
      if (child == parent.qualified_name) continue;
      if (!extends_seen.insert({relation.type_name, *relation.target}).second) continue;
      edges.extends.emplace_back(child, parent.qualified_name);
      if (!child_is_interface && !resolver.names_class(relation.type_name)) {
        class_stubs.add(child, relation.type_name);
      }
      if (parent.kind != TypeKind::interface_like && !resolver.class_names.contains(*relation.target)) {
        class_stubs.add(parent.qualified_name, *relation.target);
      }
    }
  }
  edges.interface_stubs = std::move(interface_stubs).sorted();
  edges.class_stubs = std::move(class_stubs).sorted();
  return edges;
}

}  // namespace vantrel::ingest::type_edges
