#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ingest::python {

// The child modules of the package whose directory is `directory`, by name in byte order: subdirectories
// holding an "__init__.py", and ".py" and ".pyi" files other than the package's own "__init__". Entries that
// cannot be read are passed over; an unreadable directory has no children.
std::vector<std::string> package_children(const std::filesystem::path& directory);

}  // namespace vantrel::ingest::python
