#pragma once

#include <string_view>

namespace vantrel {

// The release this build comes from, as "major.minor.patch": what the Python package, the command line and both
// MCP servers report as their version. (Saved graphs record the engine's own file-writer version instead.)
std::string_view release_version();

}  // namespace vantrel
