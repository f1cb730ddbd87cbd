/*
 * Checks which local name each Go import binds and which qualified package name that binding
 * points to. The table cases parse a file that consists of a package clause and imports, with no
 * module file involved; the separate test writes a real go.mod to a temporary directory, since
 * there the import path must first be turned into a directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "go_test_support.hpp"

namespace vantrel::ingest::go {
namespace {

using testing::CaseName;
using testing::parse_go;

struct BindingCase {
  const char* name;
  const char* imports;  // the file's import declarations
  std::vector<NameBinding> bindings;
};
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class GoImportBindingTest : public ::testing::TestWithParam<BindingCase> {};

// Without a go.mod the tree is laid out by import path, as the toolchain's own source is: the package's
// directory below the root is the import path.
TEST_P(GoImportBindingTest, NamesBoundByImports) {
  const ParseResult result = parse_go(std::string("package util\n\n") + GetParam().imports + "\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files.front().bindings, GetParam().bindings);
}

// A qualified name is the package's own name, a slash and its directory: os/exec gives
// exec/os/exec. An alias replaces the bound name alone, so run still points to exec/os/exec. A
// version element is skipped for the name but kept in the directory, as in rand/math/rand/v2.
INSTANTIATE_TEST_SUITE_P(
    Imports, GoImportBindingTest,
    ::testing::Values(
        BindingCase{"last_element", "import \"os/exec\"", {{"exec", "exec/os/exec"}}},
        BindingCase{"single_element", "import \"fmt\"", {{"fmt", "fmt/fmt"}}},
        BindingCase{"alias_names_the_binding", "import run \"os/exec\"", {{"run", "exec/os/exec"}}},
        BindingCase{"group_in_order", "import (\n\t\"io\"\n\tpath \"path/filepath\"\n)",
                    {{"io", "io/io"}, {"path", "filepath/path/filepath"}}},
        BindingCase{"major_version_element_skipped", "import \"math/rand/v2\"", {{"rand", "rand/math/rand/v2"}}},
        BindingCase{"major_version_suffix_skipped", "import \"gopkg.in/yaml.v3\"",
                    {{"yaml", "yaml/gopkg.in/yaml.v3"}}},
        BindingCase{"dot_and_blank_bind_nothing", "import (\n\t. \"strings\"\n\t_ \"embed\"\n)", {}},
        BindingCase{"raw_string_path_binds_nothing", "import `fmt`", {}}),
    CaseName{});

// A go.mod at or above the file maps the module's import paths to directories below it.
TEST(GoImportBindings, ModulePathsMapBelowTheGoModDirectory) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("go_import_bindings_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "svc" / "cmd");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // parser looks for it. Comments and the quoted module path are there to be coped with.
  std::ofstream(root / "svc" / "go.mod") << "// the service\nmodule \"example.com/svc\" // pinned\n\ngo 1.21\n";
  const ParseResult result = GoParser().parse_text(
      root / "svc" / "cmd" / "main.go", root,
      "package main\n\nimport (\n\t\"example.com/svc\"\n\t\"example.com/svc/internal/store\"\n"
      "\t\"example.com/svcx/other\"\n)\n");
  // Removed ahead of the assertions, so that a failing ASSERT leaves no directory behind.
  std::filesystem::remove_all(root);
  ASSERT_EQ(result.files.size(), 1u);
  // The module path example.com/svc stands for the directory svc, so
  // example.com/svc/internal/store becomes svc/internal/store. example.com/svcx/other shares the
  // leading characters but not the whole path element, and therefore stays as written.
  EXPECT_EQ(result.files.front().bindings,
            (std::vector<NameBinding>{{"svc", "svc/svc"},
                                      {"store", "store/svc/internal/store"},
                                      {"other", "other/example.com/svcx/other"}}));
}

}  // namespace
}  // namespace vantrel::ingest::go
