/*
 * Finds the directories that hold a Python project's code and tests by checking what the tool
 * sections declare against the file system. Each candidate goes through ProjectDirectory, so a
 * path that is absent or leads out of the project is dropped without an error. The add_ helpers
 * append to one list in a fixed order and declared_python_roots then removes duplicates, so that
 * order decides which origin is kept. auto_detected_roots takes the source and test roots already
 * found and scans the top level for directories they do not account for.
 */
#include "manifest/python_roots.hpp"

#include <algorithm>
#include <set>

#include "builder/shared/source_walk.hpp"
#include "dir_listing/directory_listing.hpp"
#include "manifest/project_directory.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

SourceRoot python_root(std::filesystem::path path, std::string origin) {
  return SourceRoot{std::move(path), "python", std::move(origin), false};
}

std::string replace_all(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

void add_poetry_packages(const toml::table* tool, const std::filesystem::path& root, const ProjectDirectory& project,
                         std::vector<SourceRoot>& roots) {
  const toml::array* packages = array_at(table_at(tool, "poetry"), "packages");
  if (packages == nullptr) return;
  for (const toml::node& item : *packages) {
    const toml::table* package = item.as_table();
    if (package == nullptr) continue;
    const std::optional<std::string> include = string_at(package, "include");
    // The include is tested as one literal path, so an entry with a "*" is skipped and not
    // expanded.
    if (!include || include->find('*') != std::string::npos) continue;
    // With from = "lib" and include = "acme" the path is root/lib/acme; without from it is
    // root/./acme, which the canonical comparison in declared_python_roots treats the same as
    // root/acme.
    const std::filesystem::path path = root / string_at(package, "from").value_or(".") / *include;
    if (project.holds_directory(path)) roots.push_back(python_root(path, "poetry-packages"));
  }
}

void add_setuptools_packages(const toml::table* tool, const std::filesystem::path& root,
                             const ProjectDirectory& project, std::vector<SourceRoot>& roots) {
  const toml::table* setuptools = table_at(tool, "setuptools");
  // The packages key has two shapes: an array of dotted package names, or a table with a find
  // entry. An array settles the matter even when none of its packages exists, because the function
  // returns after the loop.
  if (const toml::array* packages = array_at(setuptools, "packages")) {
    const std::string base = string_at(table_at(setuptools, "package_dir"), "").value_or(".");
    for (const std::string& package : string_items(packages)) {
      // Dots separate package levels, so "acme.core" below the base "src" becomes
      // root/src/acme/core.
      const std::filesystem::path path = root / base / replace_all(package, '.', '/');
      if (project.holds_directory(path)) roots.push_back(python_root(path, "setuptools-packages"));
    }
    return;
  }
  const toml::table* packages = table_at(setuptools, "packages");
  if (packages == nullptr || !packages->contains("find")) return;
  const toml::array* where = array_at(table_at(packages, "find"), "where");
  // A find table without a where array means the project root itself, whereas an empty where array
  // adds nothing.
  const std::vector<std::string> directories = where != nullptr ? string_items(where) : std::vector<std::string>{"."};
  for (const std::string& directory : directories) {
    const std::filesystem::path path = root / directory;
    if (project.holds_directory(path)) roots.push_back(python_root(path, "setuptools-find"));
  }
}

void add_hatch_packages(const toml::table* tool, const std::filesystem::path& root, const ProjectDirectory& project,
                        std::vector<SourceRoot>& roots) {
  // Each lookup hands a null on to the next, so a section missing at any level ends as an empty
  // list of packages.
  const toml::table* wheel = table_at(table_at(table_at(table_at(tool, "hatch"), "build"), "targets"), "wheel");
  for (const std::string& package : string_items(array_at(wheel, "packages"))) {
    const std::filesystem::path path = root / package;
    if (project.holds_directory(path)) roots.push_back(python_root(path, "hatch-packages"));
  }
}

void add_named_package(const std::filesystem::path& root, const std::string& project_name,
                       const ProjectDirectory& project, std::vector<SourceRoot>& roots) {
  // The project name "my-tool" is looked for as root/my_tool and then as root/src/my_tool. The
  // first of these that holds an __init__.py is added and ends the search, so this step
  // contributes at most one root.
  const std::string module = replace_all(project_name, '-', '_');
  for (const std::filesystem::path& path : {root / module, root / "src" / module}) {
    std::error_code error;
    if (project.holds_directory(path) && std::filesystem::is_regular_file(path / "__init__.py", error)) {
      roots.push_back(python_root(path, "python-package"));
      return;
    }
  }
}

// Whether `inner` is `outer` or lies inside it, component by component.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  return strip_path_prefix(inner, outer).has_value();
}

// Whether the tree below `directory` holds a file of a language outside `known`; stops at the first one.
bool holds_unknown_language(const std::filesystem::path& directory, const std::set<std::string, std::less<>>& known) {
  DirectoryWalk walk = source_walk(directory);
  while (std::optional<WalkEntry> entry = walk.next()) {
    if (entry->type != EntryType::regular) continue;
    const std::optional<std::string_view> language = language_of_path(entry->path.native());
    // A file whose language is not recognised does not count, so a directory of plain data files
    // is not reported.
    if (language && !known.contains(*language)) return true;
  }
  return false;
}

}  // namespace

std::vector<SourceRoot> declared_python_roots(const toml::table& document, const std::filesystem::path& root,
                                              const std::string& project_name) {
  const toml::table* tool = table_at(&document, "tool");
  const ProjectDirectory project(root);
  std::vector<SourceRoot> candidates;
  add_poetry_packages(tool, root, project, candidates);
  add_setuptools_packages(tool, root, project, candidates);
  add_hatch_packages(tool, root, project, candidates);
  add_named_package(root, project_name, project, candidates);

  std::vector<SourceRoot> roots;
  std::set<std::filesystem::path> seen;
  for (SourceRoot& candidate : candidates) {
    // If poetry declares root/./acme and the name search finds root/acme, both resolve to one
    // canonical path. The second insert then reports false, and the root with the origin
    // "poetry-packages" stays.
    if (seen.insert(canonical_or_same(candidate.path)).second) roots.push_back(std::move(candidate));
  }
  return roots;
}

std::vector<SourceRoot> python_test_roots(const toml::table& document, const std::filesystem::path& root) {
  const ProjectDirectory project(root);
  const toml::table* pytest = table_at(table_at(table_at(&document, "tool"), "pytest"), "ini_options");
  std::vector<SourceRoot> roots;
  for (const std::string& testpath : string_items(array_at(pytest, "testpaths"))) {
    const std::filesystem::path path = root / testpath;
    if (project.holds_directory(path)) roots.push_back(SourceRoot{path, std::nullopt, "pytest", true});
  }
  // The conventional names are tried whenever no testpath was accepted, so a list that names only
  // missing directories also falls back. At most one of them is returned, with "tests" preferred.
  if (!roots.empty()) return roots;
  for (const char* name : {"tests", "test"}) {
    if (project.holds_directory(root / name)) return {SourceRoot{root / name, std::nullopt, "test-dir", true}};
  }
  return roots;
}

std::vector<SourceRoot> auto_detected_roots(const std::filesystem::path& root, const std::vector<SourceRoot>& sources,
                                            const std::vector<SourceRoot>& tests,
                                            const std::vector<std::string>& languages) {
  std::vector<std::filesystem::path> covered;
  // The transparent comparison std::less<> lets holds_unknown_language look up a string_view
  // without building a string for each file.
  std::set<std::string, std::less<>> known(languages.begin(), languages.end());
  for (const SourceRoot& source : sources) {
    covered.push_back(source.path);
    if (source.language) known.insert(*source.language);
  }
  for (const SourceRoot& test : tests) covered.push_back(test.path);

  const ProjectDirectory project(root);
  std::vector<SourceRoot> found;
  (void)dir_listing::for_each_entry(root, [&](const dir_listing::ListedEntry& entry) {
    const std::string name(entry.name);
    const std::filesystem::path directory = root / name;
    // The name checks come before holds_directory because they need no file system access. The
    // walk through the tree, the costliest test, is left until last.
    if (!is_valid_utf8(name) || should_skip_dir(name) || !project.holds_directory(directory)) return;
    // The test asks whether a known root lies inside this directory, not the reverse. With
    // root/src/acme known, root/src is skipped as a whole, including any other languages next to
    // acme.
    if (std::any_of(covered.begin(), covered.end(),
                    [&](const std::filesystem::path& path) { return lies_within(path, directory); })) {
      return;
    }
    if (holds_unknown_language(directory, known)) {
      // The language stays unset because the walk stops at the first unknown file and does not
      // establish what else the directory holds. A directory "web" gets the origin "auto:web".
      found.push_back(SourceRoot{directory, std::nullopt, "auto:" + name, false});
    }
  });
  return found;
}

}  // namespace vantrel::ingest
