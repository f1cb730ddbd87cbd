#pragma once

// Internal to the pyproject.toml reader: where a Python project keeps its code and its tests.

#include <filesystem>
#include <string>
#include <vector>

#include "manifest/project_manifest.hpp"
#include "manifest/toml_document.hpp"

namespace vantrel::ingest {

// The package directories the poetry, setuptools and hatch sections declare, then the directory named after
// the project, without duplicates (compared by canonical path; the first keeps its own path).
std::vector<SourceRoot> declared_python_roots(const toml::table& document, const std::filesystem::path& root,
                                              const std::string& project_name);

// The pytest testpaths that exist, else "tests" or "test" under the root.
std::vector<SourceRoot> python_test_roots(const toml::table& document, const std::filesystem::path& root);

// Top-level directories, not covered by a known root, that hold a file of a language outside `languages`
// (plus the languages of the source roots).
std::vector<SourceRoot> auto_detected_roots(const std::filesystem::path& root, const std::vector<SourceRoot>& sources,
                                            const std::vector<SourceRoot>& tests,
                                            const std::vector<std::string>& languages);

}  // namespace vantrel::ingest
