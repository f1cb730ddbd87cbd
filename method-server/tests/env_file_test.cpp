/*
 * Checks how ".env" text becomes environment variables, how the search for a ".env" file climbs
 * the directories, and how a file named explicitly is loaded. The process environment is state
 * shared by all these tests. Existing variables are left alone by the code under test, so a
 * leftover value would hide the result; tests therefore clear their variable before loading and
 * again afterwards, and each group uses a variable name of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/env/env_file.hpp"
#include "test_support.hpp"

namespace ferrule::env {
namespace {

using testing::TempDir;

// Keeps "unset" apart from "set to nothing": the Empty row expects an engaged empty string, the
// Comment row expects nullopt.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// `variable` is the name looked up after `text` is applied. A `value` of nullopt means that it
// must still be unset.
struct LineCase {
  const char* name;
  const char* text;
  const char* variable;
  std::optional<std::string> value;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ApplyEnvTextTest : public ::testing::TestWithParam<LineCase> {
 protected:
  // Runs after a failed assertion too, so one row's value cannot leak into the next, which uses
  // the same variable.
  void TearDown() override { ::unsetenv(GetParam().variable); }
};

TEST_P(ApplyEnvTextTest, SetsWhatTheLineSays) {
  ::unsetenv(GetParam().variable);
  apply_env_text(GetParam().text);
  EXPECT_EQ(variable(GetParam().variable), GetParam().value);
}

// Quotes go only as a matching pair, so "x' keeps both of its marks. The name ends at the first
// equals sign, which leaves b=c as a value, and a # inside a value is plain text. FirstWins
// follows from sparing existing variables: by the second line the first has already set it. The
// row names become test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, ApplyEnvTextTest,
    ::testing::Values(LineCase{"Plain", "FERRULE_T1=value", "FERRULE_T1", "value"},
                      LineCase{"Blanks", "  FERRULE_T1 =  value  \n", "FERRULE_T1", "value"},
                      LineCase{"DoubleQuotes", "FERRULE_T1=\"a b\"", "FERRULE_T1", "a b"},
                      LineCase{"SingleQuotes", "FERRULE_T1='x'", "FERRULE_T1", "x"},
                      LineCase{"MixedQuotesKept", "FERRULE_T1=\"x'", "FERRULE_T1", "\"x'"},
                      LineCase{"Empty", "FERRULE_T1=", "FERRULE_T1", ""},
                      LineCase{"Comment", "# FERRULE_T1=x", "FERRULE_T1", std::nullopt},
                      LineCase{"NoEquals", "FERRULE_T1", "FERRULE_T1", std::nullopt},
                      LineCase{"EqualsInValue", "FERRULE_T1=b=c", "FERRULE_T1", "b=c"},
                      LineCase{"HashInValue", "FERRULE_T1=a # b", "FERRULE_T1", "a # b"},
                      LineCase{"FirstWins", "FERRULE_T1=1\nFERRULE_T1=2", "FERRULE_T1", "1"},
                      LineCase{"CarriageReturns", "FERRULE_T0=0\r\nFERRULE_T1=1\r\n", "FERRULE_T1", "1"},
                      LineCase{"ExportStaysInName", "export FERRULE_T1=1", "FERRULE_T1", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyEnvText, NeverChangesAnExistingVariable) {
  ::setenv("FERRULE_T2", "kept", 1);
  apply_env_text("FERRULE_T2=replaced");
  EXPECT_EQ(variable("FERRULE_T2"), "kept");
  ::unsetenv("FERRULE_T2");
}

TEST(LoadEnvFile, FindsTheNearestFileUpToTheBoundary) {
  TempDir tree;
  tree.write("ws/.env", "FERRULE_T3=from-workspace\n");
  std::filesystem::create_directories(tree.path() / "ws" / "a" / "b");
  ::unsetenv("FERRULE_T3");
  // The search looks in b, then a, then ws. The boundary directory itself is still searched, and
  // the path returned is that of the file found there.
  EXPECT_EQ(load_env_file(tree.path() / "ws" / "a" / "b", tree.path() / "ws"), tree.path() / "ws" / ".env");
  EXPECT_EQ(variable("FERRULE_T3"), "from-workspace");
  ::unsetenv("FERRULE_T3");
}

// A ".env" above the workspace root belongs to someone else and is not applied.
TEST(LoadEnvFile, DoesNotClimbPastTheWorkspaceRoot) {
  TempDir tree;
  tree.write(".env", "FERRULE_T4=leaked\n");
  std::filesystem::create_directories(tree.path() / "ws" / "src");
  ::unsetenv("FERRULE_T4");
  EXPECT_EQ(load_env_file(tree.path() / "ws" / "src", tree.path() / "ws"), std::nullopt);
  EXPECT_EQ(variable("FERRULE_T4"), std::nullopt);
  // A start outside the boundary looks at its own directory only.
  std::filesystem::create_directories(tree.path() / "other");
  // The leaked file lies in the parent of "other", so a single step upwards would find it.
  EXPECT_EQ(load_env_file(tree.path() / "other", tree.path() / "ws"), std::nullopt);
  EXPECT_EQ(variable("FERRULE_T4"), std::nullopt);
}

TEST(LoadEnvFile, AnUnreadableFileEndsTheSearch) {
  TempDir tree;
  tree.write("ws/.env", "FERRULE_T5=outer\n");
  tree.write("ws/inner/.env", "FERRULE_T5=\xff\xfe\n");  // not UTF-8: cannot be read as text
  ::unsetenv("FERRULE_T5");
  // The returned path says which file ended the search, not that its contents were applied: the
  // variable stays unset, and the outer file is not used as a fallback.
  EXPECT_EQ(load_env_file(tree.path() / "ws" / "inner", tree.path() / "ws"), tree.path() / "ws" / "inner" / ".env");
  EXPECT_EQ(variable("FERRULE_T5"), std::nullopt);
}

TEST(LoadManifestEnvFile, RefusesWhatIsNotAReadableFile) {
  TempDir tree;
  // Unlike load_env_file, which reports an unreadable file by its path alone, this function
  // returns an error with a message. A directory fails the test for a file and is reported as not
  // existing.
  auto directory = load_manifest_env_file(tree.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "env_file does not exist: " + tree.path().string());
  const auto binary = tree.write("bad.env", "\xff");
  auto unreadable = load_manifest_env_file(binary);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "env_file could not be read: " + binary.string() + ": stream did not contain valid UTF-8");
  const auto good = tree.write("good.env", "FERRULE_T6=ok\n");
  ::unsetenv("FERRULE_T6");
  EXPECT_TRUE(load_manifest_env_file(good));
  EXPECT_EQ(variable("FERRULE_T6"), "ok");
  ::unsetenv("FERRULE_T6");
}

}  // namespace
}  // namespace ferrule::env
