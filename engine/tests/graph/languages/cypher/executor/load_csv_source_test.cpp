/*
 * Checks which sources LOAD CSV opens and the exact error text for those it refuses. A source is
 * first judged by its form, then by the access rule: disabled, unrestricted, or confined to an
 * import directory. The confinement tests build a real directory tree with symbolic links, because
 * what counts is where a path ends up after links and dot steps are resolved. The tables write
 * run-time paths as placeholders, which are filled in just before the call and the comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graph/languages/cypher/executor/load_csv_source.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::languages::cypher::executor {
namespace {

namespace fs = std::filesystem;

// The advice texts start with a full stop because they are appended straight after the source in
// the expected message.
constexpr std::string_view kHttpAdvice =
    ". The tessel engine is deliberately network-free \u2014 it carries no HTTP client, so there is nothing to fetch "
    "with. Download the file first and load it with `LOAD CSV FROM 'file:///path/to/file.csv'`, or fetch and parse "
    "it in your own code (for example pandas `read_csv(url)`) and pass the rows in as a parameter.";
constexpr std::string_view kHostAdvice =
    ". Use a local path \u2014 `file:///absolute/path.csv` (three slashes) or a plain relative path.";
constexpr std::string_view kSchemeAdvice = ". Supported sources are `file://` URLs and plain local filesystem paths.";

struct RefusalCase {
  std::string name;
  std::string source;
  std::string error;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LoadCsvSourceRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Refused by their form, before any file is looked at, whatever the access rule.
TEST_P(LoadCsvSourceRefusals, NameTheSourceAsWritten) {
  const RefusalCase& c = GetParam();
  // The import directory here does not exist, which would give an error of its own if it were
  // looked at first. Getting the same text under both rules shows that the form is checked
  // earlier.
  for (const LoadCsvAccess& access : {LoadCsvAccess::unrestricted(), LoadCsvAccess::within("/nonexistent")}) {
    const auto got = open_load_csv_source(c.source, access);
    ASSERT_FALSE(got.has_value()) << got->path();
    EXPECT_EQ(got.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    LoadCsv, LoadCsvSourceRefusals,
    ::testing::Values(
        RefusalCase{"Http", "http://example.org/a.csv",
                    "LOAD CSV cannot read over HTTP(S): http://example.org/a.csv" + std::string(kHttpAdvice)},
        RefusalCase{"HttpsInCapitals", "HTTPS://Example.org/a.csv",
                    "LOAD CSV cannot read over HTTP(S): HTTPS://Example.org/a.csv" + std::string(kHttpAdvice)},
        RefusalCase{"HostQualified", "file://server/share/a.csv",
                    "LOAD CSV does not support host-qualified file URLs: file://server/share/a.csv" +
                        std::string(kHostAdvice)},
        RefusalCase{"FileUrlWithoutPath", "file://",
                    "LOAD CSV does not support host-qualified file URLs: file://" + std::string(kHostAdvice)},
        RefusalCase{"OtherScheme", "s3://bucket/a.csv",
                    "LOAD CSV does not support the `s3:` URL scheme: s3://bucket/a.csv" + std::string(kSchemeAdvice)},
        RefusalCase{"SchemeWithPunctuation", "git+ssh:x",
                    "LOAD CSV does not support the `git+ssh:` URL scheme: git+ssh:x" + std::string(kSchemeAdvice)},
        RefusalCase{"Empty", "", "LOAD CSV FROM was given an empty path"}),
    [](const auto& info) { return info.param.name; });

TEST(LoadCsvSourceAccess, DisabledReadsNothing) {
  // A default-constructed access rule is the disabled one, so the answer is the fixed text whether
  // or not the file exists.
  const auto got = open_load_csv_source("/etc/hostname", LoadCsvAccess{});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), kLoadCsvDisabledText);
}

TEST(LoadCsvSourceAccess, PathsThatAreNotUrls) {
  tessel::testing::TempDir dir;
  const fs::path real = fs::canonical(dir.path());
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // opened for reading.
  std::ofstream(real / "x.csv") << "a\n";
  std::ofstream(real / "C:x.csv") << "a\n";
  const std::string file = (real / "x.csv").string();
  // A drive-letter path, or a colon after a non-scheme character, is a plain path.
  for (const std::string& source : {file, "file://" + file, "FILE://" + file, (real / "C:x.csv").string()}) {
    const auto got = open_load_csv_source(source, LoadCsvAccess::unrestricted());
    ASSERT_TRUE(got.has_value()) << source << ": " << got.error();
    EXPECT_EQ(fs::path(got->path()).filename(), fs::path(source).filename()) << source;
  }
  // `C:` is not taken for a URL scheme: the source gets as far as the file lookup and fails there
  // as a missing file, with its text unchanged.
  const auto drive = open_load_csv_source("C:\\data\\x.csv", LoadCsvAccess::unrestricted());
  ASSERT_FALSE(drive.has_value());
  EXPECT_EQ(drive.error(), "LOAD CSV cannot open C:\\data\\x.csv: No such file or directory (os error 2)");
}

struct ConfinementCase {
  std::string name;
  // With "{dir}" standing for the import directory as configured and "{out}" for a directory beside it.
  std::string source;
  // Empty: resolves to {dir}/inside.csv. Otherwise the error, with the same stand-ins for canonical paths.
  std::string error;
};
void PrintTo(const ConfinementCase& c, std::ostream* os) { *os << c.name; }

std::string fill(std::string text, const fs::path& dir, const fs::path& out) {
  // The search resumes after the inserted value, so a path that itself contains the mark is not
  // expanded again and the loop ends.
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{dir}", dir.string()}, {"{out}", out.string()}})
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

class LoadCsvConfinement : public ::testing::TestWithParam<ConfinementCase> {};

TEST_P(LoadCsvConfinement, KeepsReadsInsideTheImportDirectory) {
  const ConfinementCase& c = GetParam();
  tessel::testing::TempDir root;
  // The expected paths are built from the canonical base because results are reported resolved; if
  // the temporary directory were reached through a link, the texts would otherwise differ.
  const fs::path base = fs::canonical(root.path());
  const fs::path dir = base / "import";
  const fs::path out = base / "outside";
  fs::create_directories(dir / "sub");
  fs::create_directories(out);
  std::ofstream(dir / "inside.csv") << "a\n";
  std::ofstream(out / "secret.csv") << "a\n";
  // The links cover both outcomes, with absolute and relative targets. A relative target counts
  // from the link's own directory: `sub/relative.csv` leads to `import/inside.csv`, while
  // `climb.csv` leads to `outside/secret.csv`.
  fs::create_symlink(out / "secret.csv", dir / "link.csv");
  fs::create_symlink(dir / "inside.csv", dir / "sub" / "alias.csv");
  fs::create_directory_symlink(out, dir / "escape");
  fs::create_symlink("../inside.csv", dir / "sub" / "relative.csv");
  fs::create_symlink("../outside/secret.csv", dir / "climb.csv");
  const auto got = open_load_csv_source(fill(c.source, dir, out), LoadCsvAccess::within(dir.string()));
  if (c.error.empty()) {
    ASSERT_TRUE(got.has_value()) << got.error();
    // The result is the resolved target, so a source such as `sub/alias.csv` also comes back as
    // `inside.csv`.
    EXPECT_EQ(got->path(), (dir / "inside.csv").string());
  } else {
    ASSERT_FALSE(got.has_value()) << got->path();
    EXPECT_EQ(got.error(), fill(c.error, dir, out));
  }
}

// The message names the file finally reached, not the link or the source as written, so all the
// ways out in the table share this one text.
constexpr const char* kOutside =
    "LOAD CSV is restricted to {dir} on this server, and {out}/secret.csv resolves outside it. Move the file into "
    "the import directory.";

// The NUL case passes explicit lengths because a string built from a bare literal would stop at
// the NUL: `inside.csv` is 10 characters, and the NUL and `x` make 12. The message prefix counts
// 39 in the same way, with `{dir}` still unfilled.
INSTANTIATE_TEST_SUITE_P(
    LoadCsv, LoadCsvConfinement,
    ::testing::Values(ConfinementCase{"Relative", "inside.csv", ""},
                      ConfinementCase{"DotSteps", "./sub/../inside.csv", ""},
                      ConfinementCase{"AbsoluteInside", "{dir}/inside.csv", ""},
                      ConfinementCase{"FileUrlInside", "file://{dir}/inside.csv", ""},
                      ConfinementCase{"LinkThatStaysInside", "sub/alias.csv", ""},
                      ConfinementCase{"RelativeLinkThatStaysInside", "sub/relative.csv", ""},
                      ConfinementCase{"RelativeLinkClimbingOut", "climb.csv", kOutside},
                      ConfinementCase{"ClimbsOut", "../outside/secret.csv", kOutside},
                      ConfinementCase{"AbsoluteOutside", "{out}/secret.csv", kOutside},
                      ConfinementCase{"LinkPointingOut", "link.csv", kOutside},
                      ConfinementCase{"DirectoryLinkPointingOut", "escape/secret.csv", kOutside},
                      ConfinementCase{"Missing", "nope.csv",
                                      "LOAD CSV cannot open {dir}/nope.csv: No such file or directory (os error 2)"},
                      ConfinementCase{"NulByte", std::string("inside.csv\0x", 12),
                                      std::string("LOAD CSV cannot open {dir}/inside.csv\0x", 39) +
                                          ": file name contained an unexpected NUL byte"}),
    [](const auto& info) { return info.param.name; });

TEST(LoadCsvSourceAccess, AMissingImportDirectoryIsReported) {
  // The error names the import directory rather than `x.csv`: a bad configuration is reported
  // before the file is looked for.
  const auto got = open_load_csv_source("x.csv", LoadCsvAccess::within("/nonexistent/import"));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            "the configured LOAD CSV import directory /nonexistent/import is not readable: No such file or directory "
            "(os error 2)");
}

// The import directory's own path may be the start of another directory's name; that directory is outside.
TEST(LoadCsvSourceAccess, ASiblingWithACommonPrefixIsOutside) {
  tessel::testing::TempDir root;
  const fs::path base = fs::canonical(root.path());
  fs::create_directories(base / "data");
  fs::create_directories(base / "data2");
  // The file really exists, so the refusal is due to its location. Comparing path texts alone
  // would accept it, as `data2/x.csv` begins with `data`.
  std::ofstream(base / "data2" / "x.csv") << "a\n";
  const auto got = open_load_csv_source("../data2/x.csv", LoadCsvAccess::within((base / "data").string()));
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("resolves outside it"), std::string::npos) << got.error();
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor
