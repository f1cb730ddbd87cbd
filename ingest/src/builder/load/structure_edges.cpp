/*
 * Turns the parse records, module names, workspace and optional manifest into edge tables for the
 * module tree, definitions, element nesting, imports and project links, then hands them to the
 * graph loader. `start_structure_tables` can run `structure_edge_tables` ahead of time and park
 * its future in the context; `load_structure_edges` collects that result or, when nothing was
 * started, computes it on the spot. The build only reads its inputs and never touches the graph,
 * which is why it can overlap other stages. Tables are appended in load order, and a relation
 * without rows appends none.
 */
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <future>
#include <map>

#include "builder/load/stages.hpp"
#include "builder/other_edges/module_hierarchy.hpp"
#include "graph/parallel/async_start.hpp"

namespace vantrel::ingest::load {

namespace {

// A two-column table of endpoint ids, one row per pair.
template <class Pairs, class First, class Second>
EntityFrame pair_columns(std::string_view first_name, std::string_view second_name, const Pairs& pairs, First first,
                     Second second) {
  TextCells a, b;
  a.reserve(pairs.size());
  b.reserve(pairs.size());
  // Both cell lists grow in the same pass, so row n of either column comes from the n-th pair; a
  // caller that adds a further column must walk `pairs` in the same order.
  for (const auto& pair : pairs) {
    a.emplace_back(first(pair));
    b.emplace_back(second(pair));
  }
  EntityFrame f;
  f.add_text(first_name, std::move(a));
  f.add_text(second_name, std::move(b));
  return f;
}

template <class Pairs, class First, class Second>
DataFrame pair_frame(std::string_view first_name, std::string_view second_name, const Pairs& pairs, First first,
                     Second second) {
  return build_frame(pair_columns(first_name, second_name, pairs, first, second));
}

using Defined = std::pair<std::string_view, std::string_view>;  // (file path, qualified name)

// DEFINES rows per target label; the labels come out in byte order (the source is always File). Each label's
// records come from one record list, in the order the node stages write them, so a row's position among its
// label's rows is its record's position in the label's node table.
std::map<std::string_view, std::vector<Defined>> defined_entities(const ParseResult& parse) {
  // Keys and values are views, the values pointing into the parse records, so the map must not
  // outlive `parse`.
  std::map<std::string_view, std::vector<Defined>> groups;
  auto add = [&](std::string_view label, const auto& record) {
    // A label enters the map together with its first record, so no group is ever empty and every
    // DEFINES table built from one has at least one row.
    groups[label].emplace_back(record.file_path, record.qualified_name);
  };
  for (const ParsedFunction& r : parse.functions) add("Function", r);
  for (const ParsedClass& r : parse.classes) add(class_label(r), r);
  for (const ParsedEnum& r : parse.enums) add("Enum", r);
  for (const ParsedInterface& r : parse.interfaces) add(interface_label(r), r);
  for (const ParsedConstant& r : parse.constants) add("Constant", r);
  for (const ParsedElement& r : parse.elements) add("Element", r);
  for (const ParsedSelector& r : parse.selectors) add("Selector", r);
  return groups;
}

}  // namespace

StructureTables structure_edge_tables(const ParseResult& parse, const other_edges::ModuleNames& module_names,
                                      const js_workspace::JsWorkspace& workspace, const ProjectManifest* manifest) {
  StructureTables built;
  std::vector<EdgeTable>& tables = built.tables;

  const auto links = other_edges::module_parent_links(parse.files);
  if (!links.empty()) {
    tables.push_back({pair_frame("parent", "child", links, [](const auto& l) { return l.parent; },
                                 [](const auto& l) { return l.child; }),
                      "HAS_SUBMODULE", "Module", "parent", "Module", "child"});
  }
  const auto module_files = other_edges::module_file_pairs(parse.files);
  if (!module_files.empty()) {
    tables.push_back({pair_frame("module", "file_path", module_files, [](const auto& m) { return m.module; },
                                 [](const auto& m) { return m.file_path; }),
                      "HAS_FILE", "Module", "module", "File", "file_path"});
  }

  // The File node table holds the files in record order; a path given twice names its first file.
  hashing::FlatHashMap<std::string_view, std::uint32_t> file_rows;
  file_rows.reserve(parse.files.size());
  for (std::size_t i = 0; i < parse.files.size(); ++i) {
    // `try_emplace` leaves an existing entry alone: paths a, b, a give a the row 0 and b the row
    // 1, and the third record changes nothing.
    file_rows.try_emplace(parse.files[i].path, static_cast<std::uint32_t>(i));
  }
  for (const auto& [label, all] : defined_entities(parse)) {
    // The same (file, entity) pair under one label is one edge: the first occurrence stays.
    hashing::FlatHashSet<Defined> seen;
    seen.reserve(all.size());
    std::vector<Defined> rows;
    EdgeTable table{DataFrame(), "DEFINES", "File", "source", label, "target"};
    rows.reserve(all.size());
    // `source_rows` and `target_rows` run parallel to `rows`: entry n of each describes the same
    // edge, and the frame is made from `rows` in that order.
    table.source_rows.reserve(all.size());
    table.target_rows.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      // The duplicate is skipped before anything is appended, which keeps the three lists the same
      // length.
      if (!seen.insert(all[i]).second) continue;
      rows.push_back(all[i]);
      const auto file = file_rows.find(all[i].first);
      // An entity whose file path is not among the parsed files keeps its edge; just the source
      // position is marked unknown, while the path itself still goes into the frame.
      table.source_rows.push_back(file == file_rows.end() ? kUnknownRow : file->second);
      // The position is the one in `all`, not in `rows`, because the node table has a row for the
      // repeated record too. For records A, A, B of one file the edges are A and B with target
      // rows 0 and 2; using the position in `rows` would give 1 for B and point at the second A.
      table.target_rows.push_back(static_cast<std::uint32_t>(i));
    }
    // `rows` holds views, so the texts are copied into strings here; this has to follow the loop,
    // once the surviving rows are known.
    table.frame = pair_frame("source", "target", rows, [](const Defined& d) { return std::string(d.first); },
                             [](const Defined& d) { return std::string(d.second); });
    tables.push_back(std::move(table));
  }

  std::vector<const ParsedElement*> children;
  for (const ParsedElement& e : parse.elements) {
    // Elements without a parent are left out here, so the cell function below can dereference
    // `parent` unchecked.
    if (e.parent) children.push_back(&e);
  }
  if (!children.empty()) {
    tables.push_back({pair_frame("parent", "child", children, [](const ParsedElement* e) { return *e->parent; },
                                 [](const ParsedElement* e) { return e->qualified_name; }),
                      "HAS_CHILD", "Element", "parent", "Element", "child"});
  }

  // Needs the module names complete, so setup must have filled them before this build starts,
  // whether on its own thread or on the caller's.
  const auto module_imports = other_edges::resolve_module_imports(parse.files, module_names, workspace);
  if (!module_imports.empty()) {
    tables.push_back({pair_frame("file_path", "module", module_imports, [](const auto& m) { return m.file_path; },
                                 [](const auto& m) { return m.module; }),
                      "IMPORTS", "File", "file_path", "Module", "module"});
  }

  const auto file_imports =
      other_edges::resolve_file_imports(parse.files, other_edges::module_to_file(parse.files), workspace);
  std::vector<std::pair<std::string, std::string>>& pairs = built.file_import_pairs;
  pairs.reserve(file_imports.size());
  for (const other_edges::FileImport& f : file_imports) pairs.emplace_back(f.source, f.target);
  // `std::unique` drops only neighbouring equals, hence the sort first: (b,c), (a,b), (b,c)
  // becomes (a,b), (b,c). This touches the pair list alone; the table below keeps the rows and
  // order of `file_imports`.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  if (!file_imports.empty()) {
    IntCells counts;
    counts.reserve(file_imports.size());
    // The counts follow `file_imports` just as `pair_columns` does below, so each count lands
    // beside its own source and target. Sorting either side alone would attach counts to the wrong
    // edges.
    for (const other_edges::FileImport& f : file_imports) counts.emplace_back(static_cast<std::int64_t>(f.import_count));
    EntityFrame columns = pair_columns("source", "target", file_imports, [](const auto& f) { return f.source; },
                                       [](const auto& f) { return f.target; });
    columns.add_int("import_count", std::move(counts));
    tables.push_back({build_frame(std::move(columns)), "IMPORTS", "File", "source", "File", "target"});
  }

  // Without a manifest there is no project to link from, so neither DEPENDS_ON nor HAS_SOURCE is
  // produced.
  if (manifest != nullptr) {
    if (!manifest->dependencies.empty()) {
      // The target id must come from `dependency_id`, as in the Dependency node table: a `dep_id`
      // of "x" with group "dev" is stored as "x::dev", and a bare "x" would not name that node.
      tables.push_back({pair_frame("project", "dep_id", manifest->dependencies,
                                   [&](const DependencyRequirement&) { return manifest->name; },
                                   [](const DependencyRequirement& d) { return dependency_id(d); }),
                        "DEPENDS_ON", "Project", "project", "Dependency", "dep_id"});
    }
    if (!parse.files.empty()) {
      tables.push_back({pair_frame("project", "file", parse.files, [&](const ParsedFile&) { return manifest->name; },
                                   [](const ParsedFile& f) { return f.path; }),
                        "HAS_SOURCE", "Project", "project", "File", "file"});
    }
  }
  return built;
}

void start_structure_tables(LoadContext& context) {
  // The thread reads fields that setup filled and no later stage writes; the context outlives it (the
  // future is among the context's members, waited for when they go).
  context.structure_tables =
      tessel::graph::parallel::async_or_deferred([&parse = context.parse, &names = context.module_names,
                                      &workspace = context.workspace, manifest = context.manifest] {
        return structure_edge_tables(parse, names, workspace, manifest);
      });
}

StageResult load_structure_edges(LoadContext& context) {
  // Taking the result leaves the future invalid, so running this stage a second time would build
  // the tables again on the calling thread.
  StructureTables built = joined_or(context.structure_tables, [&] {
    return structure_edge_tables(context.parse, context.module_names, context.workspace, context.manifest);
  });
  return load_edge_tables(context, std::move(built.tables));
}

}  // namespace vantrel::ingest::load
