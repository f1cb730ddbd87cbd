/*
 * Derives a file's module path and program from its path relative to the root: "PROG/SUB/MAIN.agc"
 * gives the module "PROG/SUB/MAIN" and the program "PROG".
 */
#include "parsers/agc/agc_program.hpp"

#include <string_view>
#include <vector>

#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::agc {

AgcFilePlace agc_file_place(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath rooted = rooted_path(file.native(), root.native());
  AgcFilePlace place;
  std::vector<std::string_view> names;
  for (const PathPart& part : rooted.relative_parts()) {
    // Components that are not ordinary names or not valid UTF-8 are left out, so they also do not
    // count towards the two names a directory program needs.
    if (part.kind == PartKind::normal && is_valid_utf8(part.bytes)) names.push_back(part.bytes);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string_view name = names[i];
    if (i + 1 == names.size() && name.ends_with(".agc")) name.remove_suffix(4);
    if (!place.module.empty()) place.module.push_back('/');
    place.module.append(name);
  }
  // The stem is read from rooted.filename, so this must stay ahead of the move below.
  place.program = names.size() >= 2 ? std::string(names.front()) : std::string(file_stem(rooted.filename));
  place.path = std::move(rooted.stored);
  place.filename = std::move(rooted.filename);
  return place;
}

}  // namespace vantrel::ingest::agc
