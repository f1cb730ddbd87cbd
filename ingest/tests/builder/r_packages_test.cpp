#include "builder/call_edges/r_packages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::ingest::call_edges {
namespace {

// An R file belongs to the package whose `R` or `tests` folder holds it; a file outside such a folder, to
// its own folder.
struct PackageCase {
  std::string path;
  std::string package;
};
void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.path; }

class RPackageDirectory : public ::testing::TestWithParam<PackageCase> {};
TEST_P(RPackageDirectory, IsTheFolderAboveTheCodeFolder) {
  EXPECT_EQ(r_package_directory(GetParam().path), GetParam().package);
}
INSTANTIATE_TEST_SUITE_P(
    Paths, RPackageDirectory,
    ::testing::Values(PackageCase{"pkgs/checks/R/files.R", "pkgs/checks"},
                      PackageCase{"checks/tests/testthat/test-run.R", "checks"},
                      PackageCase{"analysis/scripts/load.R", "analysis/scripts"},
                      PackageCase{"R/files.R", ""}, PackageCase{"load.R", ""},
                      // the innermost code folder decides: a package kept inside another's folder is its own
                      PackageCase{"outer/R/inner/R/a.R", "outer/R/inner"},
                      // a folder merely named like one (`Rscripts`, `tests2`) is no code folder
                      PackageCase{"x/Rscripts/a.R", "x/Rscripts"}, PackageCase{"x/tests2/a.R", "x/tests2"}));

}  // namespace
}  // namespace vantrel::ingest::call_edges
