/*
 * Runs read_code_source_call against a real graph: a small Python and Rust tree is written to a
 * scratch directory, built into a code graph, saved, and loaded again for each table case. The
 * call gets the loaded state, a list of source roots and the arguments, and the whole answer text
 * is compared along with the error flag. The layout of the sample files matters, because the
 * expected texts quote their line numbers and ids. A last test covers a state that has no graph
 * loaded.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "graph/engine/graphs.hpp"
#include "builder/working_tree_build.hpp"
#include "tools/read_code_source.hpp"

namespace tessel::mcp::tools {
namespace {

// A code graph built from a small tree by the build road, saved and served as the server serves it.
class ReadCodeSourceTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so the build is paid for once and the cases share the saved file. A
  // failed ASSERT returns from here early, and the load in SetUp then fails for want of that file.
  static void SetUpTestSuite() {
    // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "read-code-source-XXXXXX").string();
    // canonical resolves any links in the temp path, so the roots derived from scratch_ are real
    // paths.
    scratch_ = new std::filesystem::path(std::filesystem::canonical(::mkdtemp(pattern.data())));
    write("proj/pkg/a.py",
          "class Parser:\n    def parse(self):\n        return 1\n\n\ndef parse():\n    return Parser().parse()\n");
    write("proj/pkg/b.py", "def helper():\n    return 2\n");
    write("proj/rs/src/lib.rs",
          "pub mod a {\n    pub mod b {\n        pub fn f() {}\n    }\n}\npub mod c {\n    pub mod b {\n        pub fn f() {}\n    }\n}\n");
    // Lies outside proj and so is not in the graph. This second root has pkg/a.py but no pkg/b.py,
    // which the OnlyInsideTheRoots case relies on.
    write("elsewhere/pkg/a.py", "not the file\n");
    vantrel::ingest::TreeBuildRequest request;
    request.source = *scratch_ / "proj";
    auto graph = vantrel::ingest::build_working_tree(request);
    ASSERT_TRUE(graph) << graph.error();
    ASSERT_TRUE(graph::engine::save_graph(*graph, *scratch_ / "proj.tsl"));
  }
  static void TearDownTestSuite() {
    // The overload taking an error code keeps a failed cleanup from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(*scratch_, ec);
    delete scratch_;
  }
  // Binary mode keeps the line feeds exactly as written on any platform, and parent directories
  // are created as needed.
  static void write(const std::string& relative, const std::string& content) {
    std::filesystem::create_directories((*scratch_ / relative).parent_path());
    std::ofstream(*scratch_ / relative, std::ios::binary) << content;
  }
  // Each case gets its own state, loaded from the shared file. A failed ASSERT in SetUp also skips
  // the test body.
  void SetUp() override { ASSERT_TRUE(state_.load_file(*scratch_ / "proj.tsl")); }

  // The root is a name below scratch_; an empty string passes no roots at all, which differs from
  // passing a root that lacks the file.
  nlohmann::json call(const std::optional<nlohmann::json>& arguments, const char* root = "proj") {
    std::vector<std::string> roots;
    if (*root != '\0') roots.push_back((*scratch_ / root).string());
    return read_code_source_call(state_, roots, arguments);
  }

  static std::filesystem::path* scratch_;
  ServedGraphState state_;
};

std::filesystem::path* ReadCodeSourceTest::scratch_ = nullptr;

struct CallCase {
  const char* name;
  std::optional<nlohmann::json> arguments;
  const char* root;
  const char* expected;
  bool failed = false;  // the answer reads no source, and says why as an error result
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the existing fixture, so the graph setup is inherited
// and not repeated.
class ReadCodeSourceCallTest : public ReadCodeSourceTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ReadCodeSourceCallTest, AnswersOneTextThatIsAnErrorWhereNoSourceIsRead) {
  const nlohmann::json result = call(GetParam().arguments, GetParam().root);
  EXPECT_EQ(result["content"][0]["text"], GetParam().expected);
  EXPECT_EQ(result["isError"], GetParam().failed);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ReadCodeSourceCallTest,
    ::testing::Values(
        CallCase{"ExactId", nlohmann::json{{"qualified_name", "proj.pkg.a.parse"}}, "proj",
                 "// proj.pkg.a.parse (pkg/a.py:6-7)\npkg/a.py  (lines 6-7 of 7)\ndef parse():\n    return Parser().parse()"},
        CallCase{"ShortNameOfOne", nlohmann::json{{"qualified_name", "helper"}}, "proj",
                 "// helper (pkg/b.py:1-2)\npkg/b.py  (lines 1-2 of 2)\ndef helper():\n    return 2"},
        CallCase{"NodeTypeNarrows", nlohmann::json{{"qualified_name", "Parser"}, {"node_type", "Class"}}, "proj",
                 "// Parser (pkg/a.py:1-3)\npkg/a.py  (lines 1-3 of 7)\nclass Parser:\n    def parse(self):\n        return 1"},
        CallCase{"AmbiguousShortName", nlohmann::json{{"qualified_name", "parse"}}, "proj",
                 "read_code_source: ambiguous qualified_name parse; matches: [\"proj.pkg.a.Parser.parse\", "
                 "\"proj.pkg.a.parse\"]. Pass one of them as `qualified_name`, or `node_type` to narrow.", true},
        CallCase{"IdSuffixOfOne", nlohmann::json{{"qualified_name", "a::b::f"}}, "proj",
                 "// a::b::f (rs/src/lib.rs:3-3)\nrs/src/lib.rs  (lines 3-3 of 10)\n        pub fn f() {}"},
        CallCase{"IdSuffixOfTwo", nlohmann::json{{"qualified_name", "b::f"}}, "proj",
                 "read_code_source: ambiguous qualified_name b::f; matches: [\"crate::rs::src::a::b::f\", "
                 "\"crate::rs::src::c::b::f\"]. Pass one of them as `qualified_name`, or `node_type` to narrow.", true},
        CallCase{"NoSuffixFallsToTheName", nlohmann::json{{"qualified_name", "zz::f"}}, "proj",
                 "read_code_source: graph.source(zz::f) returned no match. Try passing `node_type` or using a "
                 "different qualified name.", true},
        CallCase{"UnknownNodeType", nlohmann::json{{"qualified_name", "helper"}, {"node_type", "Trait"}}, "proj",
                 "read_code_source: graph.source(helper) returned no match. Try passing `node_type` or using a "
                 "different qualified name.", true},
        CallCase{"OverridesAndFilters",
                 nlohmann::json{{"qualified_name", "proj.pkg.a.parse"}, {"start_line", 0}, {"end_line", 99}, {"grep", "return"},
                                {"grep_context", 0}},
                 "proj",
                 "// proj.pkg.a.parse (pkg/a.py:6-7)\npkg/a.py  (2 matches in 7 lines)\n     3:         return 1\n--\n"
                 "     7:     return Parser().parse()"},
        CallCase{"WrongTypesCountAsAbsent",
                 nlohmann::json{{"qualified_name", "helper"}, {"start_line", "2"}, {"end_line", -1}, {"max_chars", true}},
                 "proj", "// helper (pkg/b.py:1-2)\npkg/b.py  (lines 1-2 of 2)\ndef helper():\n    return 2"},
        CallCase{"CappedToNothing", nlohmann::json{{"qualified_name", "helper"}, {"max_chars", 0}}, "proj",
                 "// helper (pkg/b.py:1-2)\n\n\n[... truncated at 0 chars]"},
        CallCase{"NoArguments", std::nullopt, "proj", "read_code_source: missing required argument `qualified_name`.", true},
        CallCase{"MisspeltArgument", nlohmann::json{{"qualified_name", "helper"}, {"startline", 2}}, "proj",
                 "read_code_source: unknown field `startline`, expected one of `qualified_name`, `node_type`, "
                 "`start_line`, `end_line`, `grep`, `grep_context`, `max_chars`", true},
        CallCase{"NameNotText", nlohmann::json{{"qualified_name", 5}}, "proj",
                 "read_code_source: missing required argument `qualified_name`.", true},
        CallCase{"NoRoots", nlohmann::json{{"qualified_name", "helper"}}, "",
                 "read_code_source: no source roots configured. Declare `source_root:` in the server's manifest (beside "
                 "the graph: `<graph name>_mcp.yaml`, or the file `--mcp-config` names).", true},
        // The stored path is read under the roots only: another root that lacks it refuses, whatever the graph says.
        CallCase{"OnlyInsideTheRoots", nlohmann::json{{"qualified_name", "helper"}}, "elsewhere",
                 "// helper (pkg/b.py:1-2)\nError: file not found or access denied: pkg/b.py", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadCodeSourceWithoutGraph, SaysHowToGetOne) {
  ServedGraphState state;
  // A root is passed so that the missing graph, and not a missing root, is the reason for the
  // refusal.
  const nlohmann::json result = read_code_source_call(state, {"/"}, nlohmann::json{{"qualified_name", "x"}});
  EXPECT_EQ(result["content"][0]["text"], std::string("read_code_source: ") + kNoActiveGraphText);
  EXPECT_EQ(result["isError"], true);
}

}  // namespace
}  // namespace tessel::mcp::tools
