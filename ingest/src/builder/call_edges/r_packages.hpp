#pragma once

#include <string_view>

namespace vantrel::ingest::call_edges {

// The directory of the R package an R file belongs to, by where R keeps a package's code: the folder that holds
// its `R` (or `tests`) folder (`pkg` for `pkg/R/util.R` and `pkg/tests/testthat/test-util.R`); the file's own
// folder where no such folder is on its path (a tree of loose scripts, a package's code written out flat).
// Empty for a file at the root.
std::string_view r_package_directory(std::string_view file_path);

}  // namespace vantrel::ingest::call_edges
