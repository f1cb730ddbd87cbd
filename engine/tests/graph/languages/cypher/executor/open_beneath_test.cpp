/*
 * Opens one path per case beneath a scratch directory through open_beneath, once by each road, and
 * checks what comes back. The fixture plants files inside and outside the directory, plus links
 * that stay in, leave or loop. A case expects either the text read_all gets from the returned
 * descriptor or an exact errno value. Sixteen cases combined with two roads give 32 tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "graph/languages/cypher/executor/open_beneath.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

namespace fs = std::filesystem;

struct BeneathCase {
  std::string name;
  std::string path;
  // What the opened file holds ("<directory>" for a directory), or empty when the open fails with `error`.
  std::string holds;
  int error = 0;
};
void PrintTo(const BeneathCase& c, std::ostream* os) { *os << c.name; }

std::string read_all(int fd) {
  struct stat info {};
  // Directories are told apart first, because read on one fails and would give the same empty text
  // as an empty file.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) return "<directory>";
  std::string text;
  char buffer[256];
  // Ends at end of file (0) and at a read error (-1) alike, so an error returns the text gathered
  // so far.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

class OpenBeneath : public ::testing::TestWithParam<std::tuple<BeneathCase, BeneathRoad>> {};

// Both roads give the same answer for every path; the kernel road walks only what openat2 refuses.
TEST_P(OpenBeneath, StaysInsideTheDirectory) {
  const auto& [c, road] = GetParam();
  tessel::testing::TempDir scratch;
  // The scratch path may itself run through a link; resolving it first makes the absolute link
  // targets and the directory string passed to open_beneath name the real location.
  const fs::path base = fs::canonical(scratch.path());
  const fs::path dir = base / "import";
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.csv") << "in";
  std::ofstream(dir / "sub" / "b.csv") << "b";
  std::ofstream(base / "outside.csv") << "out";
  // Link text resolves from the link's own directory: ../a.csv in sub leads to import/a.csv, while
  // ../outside.csv in import leads out to base.
  fs::create_symlink("../a.csv", dir / "sub" / "up");
  fs::create_symlink(dir / "a.csv", dir / "absolute");
  fs::create_directory_symlink("sub", dir / "sublink");
  fs::create_symlink(base / "outside.csv", dir / "absolute_out");
  fs::create_symlink("../outside.csv", dir / "climb");
  fs::create_symlink("/etc/passwd", dir / "passwd");
  fs::create_symlink("loop", dir / "loop");
  const int root = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  const auto got = open_beneath(root, dir.string(), c.path, road);
  ::close(root);
  // Empty holds selects the failure branch, where the errno must match exactly; a case therefore
  // cannot expect an empty file.
  if (c.holds.empty()) {
    ASSERT_FALSE(got.has_value()) << read_all(*got);
    EXPECT_EQ(got.error(), c.error) << std::strerror(got.error());
    return;
  }
  ASSERT_TRUE(got.has_value()) << std::strerror(got.error());
  EXPECT_EQ(read_all(*got), c.holds);
  ::close(*got);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenBeneath,
    ::testing::Combine(
        ::testing::Values(BeneathCase{"File", "a.csv", "in"}, BeneathCase{"Nested", "sub/b.csv", "b"},
                          BeneathCase{"DotSteps", "./sub/../a.csv", "in"},
                          BeneathCase{"RelativeLinkInside", "sub/up", "in"},
                          BeneathCase{"AbsoluteLinkInside", "absolute", "in"},
                          BeneathCase{"DirectoryLinkInside", "sublink/b.csv", "b"},
                          BeneathCase{"TheDirectoryItself", "", "<directory>"},
                          BeneathCase{"ClimbsOut", "../outside.csv", "", EXDEV},
                          BeneathCase{"ClimbsOutFromBelow", "sub/../../outside.csv", "", EXDEV},
                          BeneathCase{"AbsoluteLinkOut", "absolute_out", "", EXDEV},
                          BeneathCase{"RelativeLinkOut", "climb", "", EXDEV},
                          BeneathCase{"LinkToASystemFile", "passwd", "", EXDEV},
                          BeneathCase{"AbsolutePath", "/etc/passwd", "", EXDEV},
                          BeneathCase{"LinkLoop", "loop", "", ELOOP},
                          BeneathCase{"Missing", "nope.csv", "", ENOENT},
                          BeneathCase{"FileAsDirectory", "a.csv/x", "", ENOTDIR}),
        ::testing::Values(BeneathRoad::Kernel, BeneathRoad::Walk)),
    [](const auto& info) {
      // Joins both halves into one test name, such as FileKernel; GoogleTest wants these unique
      // and without spaces or punctuation.
      return std::get<0>(info.param).name + ::testing::PrintToString(std::get<1>(info.param));
    });

// A failing case's parameter reads as its road, not as the enum's bytes.
TEST(BeneathRoadPrinter, NamesTheRoad) {
  EXPECT_EQ(::testing::PrintToString(BeneathRoad::Kernel), "Kernel");
  EXPECT_EQ(::testing::PrintToString(BeneathRoad::Walk), "Walk");
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
