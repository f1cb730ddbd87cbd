/*
 * Builds a small source tree in a temporary directory, starts a method server whose only source
 * root is one folder of it, and compares the text that the listing, reading and grep tools return.
 * Files beside that folder act as bait: a path, symbolic link or git revision that led out of the
 * root would show in the answer. The server is created after the tree is written, and some tests
 * then change the tree under the running server. Table-driven suites reuse the fixture for refused
 * paths and for revisions of a larger repository. The glob matcher is tested directly, without a
 * server.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "server/core/method_server.hpp"
#include "server/sources/glob.hpp"
#include "test_support.hpp"

namespace ferrule::core {
namespace {

using testing::Client;
using testing::TempDir;

// The expected strings below quote this tree's line numbers and sort order, so a change to a file
// here moves results in several tests at once.
class SourceToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("root/src/main.py", "import os\nprint('hello')\n# TODO one\nx = 1\n# TODO two\n");
    tree_.write("root/src/util.py", "def helper():\n    return 'TODO three'\n");
    tree_.write("root/docs/readme.md", "TODO in docs\n");
    tree_.write("root/build/generated.py", "TODO generated\n");
    tree_.write("root/.gitignore", "build/\n");
    std::filesystem::create_directories(tree_.path() / "root" / ".git");  // .gitignore counts only in a work tree
    // Lies beside root, not in it, so its text may not appear in any answer.
    tree_.write("secret.txt", "outside the root\n");
    // The root has to exist by now, since its path is handed over here. The handshake in
    // initialize() then comes before the first tool call.
    client_ = std::make_unique<Client>(Client{MethodServer::create(
        MethodServerConfig{}.with_source_roots({(tree_.path() / "root").string()}))});
    client_->initialize();
  }

  // Declared before client_, so it is destroyed after it and the server goes away before the
  // directory object does.
  TempDir tree_;
  std::unique_ptr<Client> client_;
};

TEST_F(SourceToolsTest, ListsTheFirstRootByDefault) {
  // Names come sorted, directories carry a trailing slash, and both hidden and git-ignored entries
  // are listed.
  EXPECT_EQ(client_->call_text("list_source"), ".git/\n.gitignore\nbuild/\ndocs/\nsrc/");
  // The glob is not held against the printed path: "src/main.py" does not begin with "m", but the
  // entry's own name does.
  EXPECT_EQ(client_->call_text("list_source", nlohmann::json{{"path", "src"}, {"glob", "m*"}}), "src/main.py");
  // Depth 2 adds nothing here because no directory of the tree has a subdirectory; the files found
  // at that depth are dropped by dirs_only.
  EXPECT_EQ(client_->call_text("list_source", nlohmann::json{{"dirs_only", true}, {"depth", 2}}),
            ".git/\nbuild/\ndocs/\nsrc/");
}

// One refused or accepted call. The arguments are JSON text, and "ABS" in them or in the expected
// answer stands for the temporary directory, whose path is known only at run time. The revision
// suite further down leaves the tool empty, as it calls read_source throughout.
struct EscapeCase {
  const char* name;
  const char* tool;
  const char* arguments;
  const char* expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface rather than TestWithParam because the fixture already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class EscapeTest : public SourceToolsTest, public ::testing::WithParamInterface<EscapeCase> {};

// Neither "..", an absolute path nor a symbolic link leads a source tool out of its roots.
TEST_P(EscapeTest, PathsOutsideTheRootsAreRefused) {
  // Points at the parent of root, so "src/up" looks like a path inside the root but resolves to
  // the directory that holds secret.txt.
  std::filesystem::create_symlink(tree_.path(), tree_.path() / "root" / "src" / "up");
  std::filesystem::create_symlink(tree_.path() / "secret.txt", tree_.path() / "root" / "link.txt");
  std::string arguments = GetParam().arguments;
  // The path is pasted into the JSON before parsing. Only the first "ABS" is replaced, so a case
  // can use it once in its arguments and once in its expected text.
  if (const auto at = arguments.find("ABS"); at != std::string::npos) arguments.replace(at, 3, tree_.path().string());
  const auto result = client_->call(GetParam().tool, nlohmann::json::parse(arguments));
  // A refusal is an ordinary tool result flagged with isError, not a failed call, so the call
  // itself has to succeed first.
  ASSERT_TRUE(result) << result.error().message;
  std::string expected = GetParam().expected;
  if (const auto at = expected.find("ABS"); at != std::string::npos) expected.replace(at, 3, tree_.path().string());
  EXPECT_EQ((*result)["content"][0]["text"], expected);
  EXPECT_EQ((*result)["isError"], true);
}

// A missing name inside the root is reported as missing, but one outside is reported as outside,
// so the answer does not tell whether it exists there. For example, "src/../../nope" goes into
// src, back to root, then up to the parent, and is refused though nothing has that name. The read
// cases share one message for absent and forbidden files for the same effect.
INSTANTIATE_TEST_SUITE_P(
    Escapes, EscapeTest,
    ::testing::Values(
        EscapeCase{"ListDotDot", "list_source", R"({"path":".."})", "Error: path '..' resolves outside the configured source roots."},
        EscapeCase{"ListMissing", "list_source", R"({"path":"nope"})", "Error: path 'nope' does not exist."},
        EscapeCase{"ListMissingBelowALinkOut", "list_source", R"({"path":"src/up/nope"})",
                   "Error: path 'src/up/nope' resolves outside the configured source roots."},
        EscapeCase{"ListMissingAfterClimbing", "list_source", R"({"path":"src/../../nope"})",
                   "Error: path 'src/../../nope' resolves outside the configured source roots."},
        EscapeCase{"ListThroughLink", "list_source", R"({"path":"src/up"})",
                   "Error: path 'src/up' resolves outside the configured source roots."},
        EscapeCase{"ReadDotDot", "read_source", R"({"file_path":"../secret.txt"})",
                   "Error: file not found or access denied: ../secret.txt"},
        EscapeCase{"ReadAbsolute", "read_source", R"({"file_path":"ABS/secret.txt"})",
                   "Error: file not found or access denied: ABS/secret.txt"},
        EscapeCase{"ReadThroughLink", "read_source", R"({"file_path":"link.txt"})",
                   "Error: file not found or access denied: link.txt"},
        EscapeCase{"ReadRevDotDot", "read_source", R"({"file_path":"src/../../secret.txt","rev":"HEAD"})",
                   "Error: file not found or access denied: src/../../secret.txt"},
        EscapeCase{"ReadRevAbsolute", "read_source", R"({"file_path":"/etc/passwd","rev":"HEAD"})",
                   "Error: file not found or access denied: /etc/passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceToolsTest, ReadsSlicesAndFilters) {
  // Line bounds count from 1 and include both ends: 2 to 3 gives two lines.
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "src/main.py"}, {"start_line", 2}, {"end_line", 3}}),
            "src/main.py  (lines 2-3 of 5)\nprint('hello')\n# TODO one");
  EXPECT_EQ(client_->call_text("read_source",
                               nlohmann::json{{"file_path", "src/main.py"}, {"grep", "TODO"}, {"grep_context", 0}}),
            "src/main.py  (2 matches in 5 lines)\n     3: # TODO one\n--\n     5: # TODO two");
  // The limit counts the header too: the six characters kept are the start of the path, not of the
  // file's text. The notice is added on top of the limit.
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "src/main.py"}, {"max_chars", 6}}),
            "src/ma\n\n[... truncated at 6 chars]");
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "src/main.py"}, {"grep", "("}}),
            "Error: invalid grep pattern: missing ): (");
}

TEST_F(SourceToolsTest, ReadsAGitRevisionWhenTheRootIsAWorkTree) {
  const std::string root = (tree_.path() / "root").string();
  // The .git directory made in SetUp is empty, which is enough for ignore rules but not for git
  // itself, so a revision is refused until the init below.
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "src/main.py"}, {"rev", "HEAD"}}),
            "Error: rev-aware read requires a git repository as the active source root, but the current root is not a "
            "git work tree.");
  // Passing an identity on the command line lets the commit work on a machine without git
  // configuration.
  const std::string git = "git -C '" + root + "' -c user.name=t -c user.email=t@t ";
  ASSERT_EQ(std::system((git + "init -q && " + git + "add -A && " + git + "commit -qm one").c_str()), 0);
  // Overwritten after the commit, so "import os" and the count of 5 lines below can come only from
  // HEAD, not from the one-line working copy.
  tree_.write("root/src/main.py", "changed\n");
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "src/main.py"}, {"rev", "HEAD"}, {"end_line", 1}}),
            "src/main.py@HEAD  (lines 1-1 of 5)\nimport os");
  const std::string missing = client_->call_text("read_source", nlohmann::json{{"file_path", "nope.py"}, {"rev", "HEAD"}});
  EXPECT_TRUE(missing.starts_with("Error reading nope.py@HEAD: ")) << missing;
  // A revision that reads like an option stays an object name: git must not write the file it names.
  const std::filesystem::path planted = tree_.path() / "planted";
  const std::string as_option = client_->call_text(
      "read_source", nlohmann::json{{"file_path", "src/main.py"}, {"rev", "--output=" + planted.string()}});
  EXPECT_TRUE(as_option.starts_with("Error reading src/main.py@--output=")) << as_option;
  EXPECT_FALSE(std::filesystem::exists(planted));
}

// The root is one folder of a larger repository whose history holds files outside it, one of them deleted since.
class RevisionInsideRepositoryTest : public SourceToolsTest, public ::testing::WithParamInterface<EscapeCase> {
 protected:
  // The base SetUp runs first and creates the server with root as its source root; only then does
  // the directory above become a repository. The empty root/.git is no repository, so git run from
  // root finds the one above it.
  void SetUp() override {
    SourceToolsTest::SetUp();
    tree_.write("private/key.txt", "outside the root, committed\n");
    const std::string git = "git -C '" + tree_.path().string() + "' -c user.name=t -c user.email=t@t ";
    ASSERT_EQ(std::system((git + "init -q && " + git + "add -A && " + git + "commit -qm one && " + git +
                           "rm -q secret.txt && " + git + "commit -qm two")
                              .c_str()),
              0);
  }
};

TEST_P(RevisionInsideRepositoryTest, ReadsStayInsideTheRoot) {
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json::parse(GetParam().arguments)), GetParam().expected);
}

// Paths are taken from the source root, not from the top of the repository: "private/key.txt" is
// looked up as "root/private/key.txt" and not found, though HEAD holds the shorter path. A ".."
// that stays inside is resolved, and the header repeats the path as it was asked for. A colon in
// the revision is refused because git reads "HEAD:src" as a path within that commit.
INSTANTIATE_TEST_SUITE_P(
    Revisions, RevisionInsideRepositoryTest,
    ::testing::Values(
        EscapeCase{"OwnFile", "", R"({"file_path":"./src//main.py","rev":"HEAD","end_line":1})",
                   "./src//main.py@HEAD  (lines 1-1 of 5)\nimport os"},
        EscapeCase{"DotDotInside", "", R"({"file_path":"docs/../src/util.py","rev":"HEAD","start_line":2})",
                   "docs/../src/util.py@HEAD  (lines 2-2 of 2)\n    return 'TODO three'"},
        EscapeCase{"PathFromTheTop", "", R"({"file_path":"private/key.txt","rev":"HEAD"})",
                   "Error reading private/key.txt@HEAD: path 'root/private/key.txt' does not exist in 'HEAD'"},
        EscapeCase{"Climbing", "", R"({"file_path":"../private/key.txt","rev":"HEAD"})",
                   "Error: file not found or access denied: ../private/key.txt"},
        EscapeCase{"ClimbingToADeletedFile", "", R"({"file_path":"src/../../secret.txt","rev":"HEAD~1"})",
                   "Error: file not found or access denied: src/../../secret.txt"},
        EscapeCase{"Absolute", "", R"({"file_path":"/private/key.txt","rev":"HEAD"})",
                   "Error: file not found or access denied: /private/key.txt"},
        EscapeCase{"NulByte", "", R"({"file_path":"src/main.py\u0000x","rev":"HEAD"})",
                   "Error: file_path may not contain a NUL byte"},
        EscapeCase{"EmptyPath", "", R"({"file_path":"","rev":"HEAD"})", "Error reading file: not a regular file"},
        EscapeCase{"Directory", "", R"({"file_path":"src/","rev":"HEAD"})", "Error reading file: not a regular file"},
        EscapeCase{"RevisionNamingAPath", "", R"({"file_path":"main.py","rev":"HEAD:src"})",
                   "Error reading main.py@HEAD:src: a revision may not contain ':' or a NUL byte"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceToolsTest, GrepHonoursIgnoreFilesGlobsAndCaps) {
  // The glob has no slash yet reaches files below src. The matcher itself refuses "*.py" for
  // "src/main.py", as the last suite shows, so grep does not hold such a glob against the whole
  // relative path.
  EXPECT_EQ(client_->call_text("grep", nlohmann::json{{"pattern", "TODO"}, {"glob", "*.py"}}),
            "src/main.py:3:# TODO one\nsrc/main.py:5:# TODO two\nsrc/util.py:2:    return 'TODO three'");
  // docs sorts before src, so the single match kept is the one in readme.md.
  EXPECT_EQ(client_->call_text("grep", nlohmann::json{{"pattern", "TODO"}, {"max_results", 1}}),
            "docs/readme.md:1:TODO in docs\n\n(showing first 1 matches — pass max_results=null for all)");
  EXPECT_EQ(client_->call_text("grep", nlohmann::json{{"pattern", "todo ONE"}, {"case_insensitive", true}}),
            "src/main.py:3:# TODO one");
  EXPECT_EQ(client_->call_text("grep", nlohmann::json{{"pattern", "absent"}}), "No matches for pattern 'absent'.");
  EXPECT_EQ(client_->call_text("grep", nlohmann::json{{"pattern", "x"}, {"glob", "[a"}}),
            "Error: invalid glob pattern '[a': unclosed character class");
}

TEST_F(SourceToolsTest, GrepWithoutMaxResultsStopsAtFifty) {
  std::string many;
  // Ten more than the default cap, so the closing note has to appear.
  for (int i = 0; i < 60; ++i) many += "hit\n";
  tree_.write("root/many.txt", many);
  const std::string text = client_->call_text("grep", nlohmann::json{{"pattern", "hit"}});
  EXPECT_TRUE(text.ends_with("(showing first 50 matches — pass max_results=null for all)")) << text;
}

TEST_F(SourceToolsTest, GrepWithAnExplicitNullHasNoCap) {
  std::string many;
  for (int i = 0; i < 60; ++i) many += "hit\n";
  tree_.write("root/many.txt", many);
  // An explicit null is not the same as leaving the argument out, which would apply the cap of
  // fifty.
  const std::string text = client_->call_text("grep", nlohmann::json{{"pattern", "hit"}, {"max_results", nullptr}});
  // Sixty matches joined by newlines have 59 between them; a trailing newline or a closing note
  // would change the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 59) << text;
  EXPECT_TRUE(text.ends_with("many.txt:60:hit")) << text;
}

// A FIFO would block a reader for ever and a device could stream without end: neither is read nor searched.
TEST_F(SourceToolsTest, SpecialFilesAreNeitherReadNorSearched) {
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // rather than fail it.
  ASSERT_EQ(::mkfifo((tree_.path() / "root" / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "pipe"}}),
            "Error reading file: not a regular file");
  EXPECT_EQ(client_->call_text("read_source", nlohmann::json{{"file_path", "src"}}),
            "Error reading file: Is a directory (os error 21)");
  EXPECT_EQ(client_->call_text("grep", nlohmann::json{{"pattern", "TODO one"}}), "src/main.py:3:# TODO one");
}

TEST(SourceTools, WithoutRootsEveryToolSaysSoWithTheNotes) {
  // The unresolved root pairs its declared name with the path it led to. The quotes in the name
  // check that the message escapes them.
  Client client{MethodServer::create(
      MethodServerConfig{}.with_source_roots({}).with_unresolved_roots({{"my \"src\"", "/no/such"}}))};
  client.initialize();
  EXPECT_EQ(client.call_text("grep", nlohmann::json{{"pattern", "x"}}),
            "Cannot grep: no active source root. Declare source_root in the server's manifest, start the server with "
            "--source-root DIR, or choose one with set_root_dir where that tool is listed.\ndeclared source root \"my \\\"src\\\"\" did not resolve: /no/such is "
            "not an existing directory");
  EXPECT_TRUE(client.call_text("list_source").starts_with("Cannot list source: no active source root."));
  EXPECT_TRUE(client.call_text("read_source", nlohmann::json{{"file_path", "a"}}).starts_with("Cannot read source: "));
  // Repeats the three calls to check the error flag, which the text comparisons above do not look
  // at.
  for (const auto& [tool, arguments] : {std::pair{"grep", nlohmann::json{{"pattern", "x"}}},
                                         std::pair{"list_source", nlohmann::json::object()},
                                         std::pair{"read_source", nlohmann::json{{"file_path", "a"}}}}) {
    const auto result = client.call(tool, arguments);
    ASSERT_TRUE(result) << tool;
    EXPECT_EQ((*result)["isError"], true) << tool;
  }
}

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};
void PrintTo(const GlobCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.pattern); }

// No name generator is given to this suite, as patterns hold characters that a test name may not;
// the cases are numbered instead.
class GlobTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, MatchesWholeNames) {
  auto glob = sources::Glob::compile(GetParam().pattern);
  ASSERT_TRUE(glob);
  EXPECT_EQ(glob->matches(GetParam().text), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Globs, GlobTest,
                         ::testing::Values(GlobCase{"*.py", "main.py", true}, GlobCase{"*.py", "main.pyc", false},
                                           GlobCase{"*.py", "src/main.py", false}, GlobCase{"**/*.py", "a/b/c.py", true},
                                           GlobCase{"**/*.py", "c.py", true}, GlobCase{"?.c", "ab.c", false},
                                           GlobCase{"[!a]*", "abc", false}, GlobCase{"*.{c,h}", "x.h", true},
                                           GlobCase{"a+b", "a+b", true}, GlobCase{"a+b", "aab", false}));

}  // namespace
}  // namespace ferrule::core
