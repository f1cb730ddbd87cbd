#include "parsers/rust/rust_crate_paths.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace vantrel::ingest::rust {
namespace {

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  for (std::size_t at = 0;;) {
    const std::size_t next = path.find("::", at);
    segments.push_back(path.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + 2;
  }
  return segments;
}

std::string joined(std::span<const std::string_view> segments) {
  std::string text;
  for (const std::string_view segment : segments) {
    if (!text.empty()) text.append("::");
    text.append(segment);
  }
  return text;
}

// The module one level up; "crate" has none above it and stays.
std::string_view parent_module(std::string_view module) {
  const std::size_t at = module.rfind("::");
  return at == std::string_view::npos ? module : module.substr(0, at);
}

}  // namespace

CrateFrame rust_crate_frame(std::string_view module, std::string_view file_name) {
  const std::vector<std::string_view> segments = segments_of(module);
  std::size_t src = segments.size();
  for (std::size_t i = segments.size(); i-- > 1;) {
    if (segments[i] == "src") {
      src = i;
      break;
    }
  }
  // lib.rs and mod.rs already name their directory; any other file adds its stem as the last segment.
  const bool names_directory = file_name == "lib.rs" || file_name == "mod.rs";
  const std::size_t directory_end = names_directory ? segments.size() : segments.size() - 1;
  CrateFrame frame;
  std::size_t root_end = directory_end;
  if (src < segments.size()) {
    root_end = src + 1;
    if (src + 2 < segments.size() && segments[src + 1] == "bin") root_end = src + 3;
    if (root_end > segments.size()) root_end = segments.size();
  }
  frame.crate_root = joined(std::span(segments).first(std::max<std::size_t>(root_end, 1)));
  // Only a root file that is not named after its directory sees its submodules one level above its own
  // module path: main.rs, and a file outside any src directory.
  const bool root_file = src == segments.size() || (file_name == "main.rs" && directory_end == root_end);
  frame.self_module = root_file ? frame.crate_root : std::string(module);
  return frame;
}

std::string qualified_rust_path(std::string_view path, std::string_view module, const CrateFrame& frame) {
  if (path.starts_with("::")) return std::string(path.substr(2));
  std::string_view rest = path;
  std::string base;
  if (rest == "crate" || rest.starts_with("crate::")) {
    base = frame.crate_root;
    rest.remove_prefix(std::min<std::size_t>(rest.size(), 7));
  } else if (rest == "self" || rest.starts_with("self::") || rest == "super" || rest.starts_with("super::")) {
    std::string_view current = module;
    if (rest == "self" || rest.starts_with("self::")) rest.remove_prefix(std::min<std::size_t>(rest.size(), 6));
    while (rest == "super" || rest.starts_with("super::")) {
      current = parent_module(current);
      rest.remove_prefix(std::min<std::size_t>(rest.size(), 7));
    }
    base = std::string(current);
  } else {
    return std::string(path);
  }
  if (rest.empty()) return base;
  return base + "::" + std::string(rest);
}

}  // namespace vantrel::ingest::rust
