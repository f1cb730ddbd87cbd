#pragma once

#include <span>
#include <string>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::other_edges {

// A module and one of its submodules (a HAS_SUBMODULE edge).
struct SubmoduleLink {
  std::string parent;
  std::string child;

  friend bool operator==(const SubmoduleLink&, const SubmoduleLink&) = default;
};

// A module and one of its files (a HAS_FILE edge).
struct ModuleFile {
  std::string module;
  std::string file_path;

  friend bool operator==(const ModuleFile&, const ModuleFile&) = default;
};

// Parent/child pairs: every prefix step of a C, C++, PHP or Swift module path once, then each submodule a
// file declares (these may repeat), in production order.
std::vector<SubmoduleLink> module_parent_links(std::span<const ParsedFile> files);

// (module, path) of every file with a module, in file order.
std::vector<ModuleFile> module_file_pairs(std::span<const ParsedFile> files);

}  // namespace vantrel::ingest::other_edges
