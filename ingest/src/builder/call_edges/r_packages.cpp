#include "builder/call_edges/r_packages.hpp"

namespace vantrel::ingest::call_edges {

std::string_view r_package_directory(std::string_view file_path) {
  const std::size_t slash = file_path.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view folder = file_path.substr(0, slash);
  // The last `R` or `tests` folder on the path, read from the file upwards.
  for (std::size_t end = folder.size(); end != 0;) {
    const std::size_t start = folder.rfind('/', end - 1);
    const std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view component = folder.substr(begin, end - begin);
    if (component == "R" || component == "tests") return begin == 0 ? std::string_view{} : folder.substr(0, begin - 1);
    if (start == std::string_view::npos) break;
    end = start;
  }
  return folder;
}

}  // namespace vantrel::ingest::call_edges
