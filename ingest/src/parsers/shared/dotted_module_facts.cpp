/*
 * Derives a file's path facts from its path and the root, splitting them once for the test check
 * and the stored names.
 */
#include "parsers/shared/dotted_module_facts.hpp"

#include <utility>

#include "parsers/shared/naming.hpp"
#include "parsers/shared/path_parts.hpp"

namespace vantrel::ingest {

FileFacts dotted_module_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath rooted = rooted_path(file.native(), root.native());
  FileFacts facts;
  // Must run before the two moves below, which empty the strings it reads.
  facts.is_test = is_test_path(rooted.stored, rooted.filename, {});
  facts.path = std::move(rooted.stored);
  facts.filename = std::move(rooted.filename);
  facts.module = module_path_for_file(file, root, '.');
  return facts;
}

}  // namespace vantrel::ingest
