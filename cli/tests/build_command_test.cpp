/*
 * Tests the build command on temporary source trees. Most tests pass build_command a TreeBuilder
 * in place of the real parse, usually one from graph_of, and so choose the node type, the node
 * count and what happens while the build runs. The BuildCommand fixture gives each test its own
 * directory with one source file, and the parameterised fixtures derive from it. Results are
 * checked from outside: the artifact is loaded back, the sidecar's text is searched,
 * status_command gives its verdict and the directory is looked over for leftovers. The last test
 * queries a built artifact through run_command.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build/build_command.hpp"
#include "cli_entry.hpp"
#include "dispatch/query_errors.hpp"
#include "dispatch/run_command.hpp"
#include "datatypes/data_frame.hpp"
#include "freshness/fingerprint.hpp"
#include "freshness/sidecar.hpp"
#include "freshness/status_command.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/engine/engine.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/mutation/node_batch.hpp"
#include "graph/storage/backend_reads.hpp"
#include "support/exact_json.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;
using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;
using tessel::graph::dir_graph::SharedGraph;
using tessel::testing::TempDir;

// A stand-in for the working-tree build: one node of `type` per tracked file it was told about.
TreeBuilder graph_of(std::string type, int nodes, TreeBuildRequest* seen = nullptr) {
  // The type and count are captured by value because the builder outlives this call; seen is a
  // bare pointer, so its target must live until the build has run. The node count comes from the
  // test, whatever the request holds.
  return [type, nodes, seen](const TreeBuildRequest& request) -> std::expected<SharedGraph, std::string> {
    if (seen != nullptr) *seen = request;
    auto graph = std::make_shared<DirGraph>(DirGraph::new_empty());
    std::vector<std::vector<Value>> rows;
    // The paths are distinct, f0, f1 and f2 for three nodes, so that the counts checked after
    // loading equal the number asked for.
    for (int i = 0; i < nodes; ++i) rows.push_back({Value::string("f" + std::to_string(i))});
    auto frame = DataFrame::from_rows({"path"}, std::move(rows));
    if (!frame) return std::unexpected(frame.error());
    auto added = tessel::graph::mutation::add_nodes_batch(*graph, std::move(*frame), type, "path", std::nullopt,
                                                          std::nullopt);
    if (!added) return std::unexpected(added.error());
    return graph;
  };
}

// Throws when the key is absent or its value is not a string, which fails the test at that point.
std::string member(const nlohmann::json& object, const char* key) { return object.at(key).get<std::string>(); }

class BuildCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory may itself be reached through a link; the canonical form lets the
    // tests compare paths and messages text for text.
    source_ = fs::canonical(dir_.path()) / "src";
    fs::create_directories(source_);
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a build reads it.
    std::ofstream(source_ / "m.py") << "x = 1\n";
  }
  BuildArgs args() const {
    BuildArgs a;
    // The output stays unset, so a build with these arguments writes to .tessel/code-review.tsl
    // below the source.
    a.source = source_;
    return a;
  }
  TempDir dir_;
  fs::path source_;
};

TEST_F(BuildCommand, SavesArtifactAndSidecarThatReadFresh) {
  TreeBuildRequest seen;
  BuildArgs a = args();
  a.no_tests = true;
  a.max_loc_per_file = 500;
  auto summary = build_command(a, graph_of("File", 3, &seen));
  ASSERT_TRUE(summary.has_value()) << summary.error().chain_text();
  const fs::path artifact = source_ / ".tessel" / "code-review.tsl";
  EXPECT_EQ(member(*summary, "graph"), artifact.string());
  EXPECT_EQ(member(*summary, "status"), "built");
  EXPECT_EQ(member(*summary, "mode"), "working-tree");
  EXPECT_EQ(freshness::status_text(*summary, false), "built: " + artifact.string() + "\n");
  // The flag arrives at the builder inverted: no_tests true becomes include_tests false.
  EXPECT_FALSE(seen.include_tests);
  EXPECT_EQ(seen.max_loc_per_file, 500u);
  EXPECT_EQ(seen.source, source_);

  const nlohmann::json verdict = freshness::status_command(artifact).value();
  EXPECT_EQ(member(verdict, "status"), "fresh");
  // The fingerprint folded while saving is the one a reader of the finished file takes.
  const freshness::ArtifactFingerprint on_disk = freshness::artifact_fingerprint(artifact).value();
  std::ifstream sidecar_file(freshness::sidecar_path(artifact));
  const std::string sidecar{std::istreambuf_iterator<char>(sidecar_file), std::istreambuf_iterator<char>()};
  // The search text includes the comma and line break after the number, so a recorded 1234 cannot
  // pass for an expected 123.
  EXPECT_NE(sidecar.find("\"artifact_bytes\": " + std::to_string(on_disk.bytes) + ",\n"), std::string::npos) << sidecar;
  EXPECT_NE(sidecar.find("\"artifact_fingerprint\": \"" + on_disk.fingerprint + "\",\n"), std::string::npos) << sidecar;
  EXPECT_THAT(summary->at("bytes"), tessel::testing::IsExactJson(nlohmann::json(on_disk.bytes)));
  auto loaded = tessel::graph::io::load_graph_default(artifact);
  ASSERT_TRUE(loaded.has_value());
  // Two dereferences: one takes the pointer out of the expected, the other reaches the graph.
  EXPECT_EQ(tessel::graph::storage::storage_node_count(graph_backend(*(*loaded))), 3u);
}

// A caller that asks for the graph gets the one the build saved, and nothing when the build fails; the program
// entry asks for it, so that the standalone program ends without taking the graph apart.
TEST_F(BuildCommand, HandsTheSavedGraphToACallerThatAsksForIt) {
  tessel::graph::engine::Graph kept;
  ASSERT_TRUE(build_command(args(), graph_of("File", 3), &kept).has_value());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(tessel::graph::storage::storage_node_count(graph_backend(*kept)), 3u);

  // Three nodes of type Other still count as an empty graph, so this build fails after its builder
  // has succeeded, and the caller's pointer must stay null.
  tessel::graph::engine::Graph refused;
  EXPECT_FALSE(build_command(args(), graph_of("Other", 3), &refused).has_value());  // "graph is empty"
  EXPECT_EQ(refused, nullptr);

  struct Case {
    const char* name;
    fs::path source;
    bool built;
  };
  const fs::path empty = dir_.path() / "empty";
  fs::create_directories(empty);
  // invoke_cli is given no builder, so these two cases go through the program's own build, and
  // what decides the outcome is whether the tree holds a source file.
  for (const Case& c : {Case{"a tree with a source file", source_, true}, Case{"an empty tree", empty, false}}) {
    tessel::graph::engine::Engine engine;
    ::testing::internal::CaptureStdout();
    // Both cases write to the same out.tsl. The first leaves a graph there, so the second also
    // shows that a failed build does not hand over what an earlier one saved.
    const std::vector<std::string> arguments{"vantrel", "build", c.source.string(), "-o",
                                             (dir_.path() / "out.tsl").string()};
    const Invocation invocation = invoke_cli(arguments, engine);
    ::testing::internal::GetCapturedStdout();
    // One flag serves both checks: a build that succeeds must hold its graph, and one that fails
    // must hold none.
    EXPECT_EQ(invocation.result.has_value(), c.built) << c.name;
    EXPECT_EQ(invocation.held != nullptr, c.built) << c.name;
  }
}

// The tree changes while it is being built. The build's state is what it read: a source file's bytes as its
// parse read them, a manifest as it stood before the parse. An edit after those reads leaves the artifact
// stale; an edit that the parse itself read is in the graph, so the artifact is fresh.
struct EditCase {
  const char* name;
  const char* edited;        // file changed during the build
  bool parse_reads_the_edit;  // whether the stand-in parse reports m.py after the edit (else before it)
  // The reason that status_command must give once the build is over.
  const char* reason;
};
// googletest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// Joins the fixture's source tree with a parameter, so that SetUp runs afresh for each case.
class EditDuringTheBuild : public BuildCommand, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditDuringTheBuild, StateIsWhatTheBuildRead) {
  // Written before the build starts, so that the build has a manifest to read ahead of the parse;
  // the manifest case then edits it while the build runs.
  std::ofstream(source_ / "pyproject.toml") << "[project]\nname = \"x\"\n";
  const EditCase& edit = GetParam();
  // The stand-in parse reads m.py as it stands at that moment and reports its bytes, as the real one does.
  const auto parse_m = [&](const TreeBuildRequest& request) {
    std::ifstream in(source_ / "m.py", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    request.read_observer->source_read(source_ / "m.py", bytes);
  };
  // The lambda refers to locals by reference, which holds because the build has returned before
  // they go. In the first case parse_m reports one line, the file then grows to two, and the later
  // status check sees a difference. In the last case the append comes first, so the build and the
  // check both see two lines.
  const TreeBuilder editing = [&](const TreeBuildRequest& request) {
    if (!edit.parse_reads_the_edit) parse_m(request);
    // The appended line is valid as Python and as TOML, so one edit serves either file. The stream
    // closes at the end of the statement, so a parse that follows sees the new line.
    std::ofstream(source_ / edit.edited, std::ios::app) << "y = 2\n";
    if (edit.parse_reads_the_edit) parse_m(request);
    return graph_of("File", 1)(request);
  };
  ASSERT_TRUE(build_command(args(), editing).has_value());
  const nlohmann::json verdict = freshness::status_command(source_ / ".tessel" / "code-review.tsl").value();
  EXPECT_EQ(member(verdict, "reason"), edit.reason);
}

INSTANTIATE_TEST_SUITE_P(
    BuildCommand, EditDuringTheBuild,
    ::testing::Values(EditCase{"source_edited_after_its_parse", "m.py", false, "source changed since the graph was built"},
                      EditCase{"manifest_edited_during_the_parse", "pyproject.toml", true,
                               "source changed since the graph was built"},
                      EditCase{"source_edited_before_its_parse", "m.py", true,
                               "source and graph artifact fingerprints match"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(BuildCommand, EmptyGraphWritesNothing) {
  // The graph holds two nodes, yet it counts as empty because they are functions: the other tests
  // show that a single File or Doc node is enough for a build to succeed.
  auto summary = build_command(args(), graph_of("Function", 2));
  ASSERT_FALSE(summary.has_value());
  const fs::path artifact = source_ / ".tessel" / "code-review.tsl";
  EXPECT_EQ(summary.error().message(), "graph is empty \u2014 no source files or docs were ingested under " +
                                           source_.string() + "; not writing " + artifact.string() +
                                           ". Check that the source path points at the code you meant to ingest.");
  // Neither the artifact nor its sidecar may exist, since a sidecar without a graph would describe
  // something that was not saved.
  EXPECT_FALSE(fs::exists(artifact));
  EXPECT_FALSE(fs::exists(freshness::sidecar_path(artifact)));
}

TEST_F(BuildCommand, RelativeOutputIsRecordedAsGiven) {
  // The current directory belongs to the whole process. It is put back before the first ASSERT,
  // which would leave the test early on failure and let later tests run in the wrong place.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  BuildArgs a = args();
  a.output = "out.tsl";
  auto summary = build_command(a, graph_of("Doc", 1));
  fs::current_path(previous);
  ASSERT_TRUE(summary.has_value()) << summary.error().chain_text();
  EXPECT_TRUE(fs::exists(dir_.path() / "out.tsl"));
  std::ifstream sidecar(dir_.path() / "out.tsl.meta.json");
  const std::string text{std::istreambuf_iterator<char>(sidecar), std::istreambuf_iterator<char>()};
  // The file landed in the directory that was current during the build, but the sidecar keeps the
  // path as typed, not its absolute form.
  EXPECT_NE(text.find("\"output\": \"out.tsl\""), std::string::npos) << text;
  // A limit that was not set is written as null; the key is not left out.
  EXPECT_NE(text.find("\"max_loc_per_file\": null"), std::string::npos) << text;
}

TEST_F(BuildCommand, ManifestSourcePutsArtifactBesideIt) {
  std::ofstream(source_ / "pyproject.toml") << "[project]\nname = \"x\"\n";
  // For a manifest the artifact goes beside the file, not below it, so the manifest and its
  // directory give the same path. No build runs here.
  EXPECT_EQ(default_artifact_path(source_ / "pyproject.toml"), source_ / ".tessel" / "code-review.tsl");
  EXPECT_EQ(default_artifact_path(source_), source_ / ".tessel" / "code-review.tsl");
}

TEST_F(BuildCommand, ErrorsNameWhatFailed) {
  BuildArgs missing = args();
  missing.source = dir_.path() / "nope";
  auto absent = build_command(missing, graph_of("File", 1));
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().message(), "source does not exist: " + (dir_.path() / "nope").string());
  // The message names the path, and the underlying reason must be kept as a separate cause.
  ASSERT_NE(absent.error().cause(), nullptr);

  // A revision git cannot resolve ends the build before anything is created beside the source.
  BuildArgs revisions = args();
  // The source directory is not a git repository, so neither name can be resolved and the first
  // one is reported. Only the start of the message is compared, because the rest depends on the
  // directory and on git.
  revisions.revs = {"a", "b"};
  revisions.repo_root = source_;
  auto refused = build_command(revisions, graph_of("File", 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("could not resolve git revision a in "))
      << refused.error().message();
  EXPECT_FALSE(fs::exists(source_ / ".tessel"));

  // An error from the builder must come through unchanged, with no text put before it; chain_text
  // would show an added layer.
  auto failing = build_command(args(), [](const TreeBuildRequest&) -> std::expected<SharedGraph, std::string> {
    return std::unexpected(std::string("parser exploded"));
  });
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(failing.error().chain_text(), "parser exploded");
}

// Binary mode gives the bytes as they are. A file that cannot be opened reads as an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(BuildCommand, SidecarShippedAsALinkIsReplacedNotWrittenThrough) {
  // The link planted at the sidecar's path points at this file, so a write that followed the link
  // would change its text.
  std::ofstream(dir_ / "victim.txt") << "keep me";
  fs::create_directories(source_ / ".tessel");
  const fs::path sidecar = source_ / ".tessel" / "code-review.tsl.meta.json";
  fs::create_symlink(dir_ / "victim.txt", sidecar);
  auto summary = build_command(args(), graph_of("File", 1));
  ASSERT_TRUE(summary.has_value()) << summary.error().chain_text();
  EXPECT_EQ(read_text(dir_ / "victim.txt"), "keep me");
  // symlink_status looks at the entry itself. A plain status call would follow a surviving link to
  // victim.txt and report a regular file as well.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sidecar)));
  EXPECT_EQ(member(freshness::status_command(source_ / ".tessel" / "code-review.tsl").value(), "status"), "fresh");
  // No temporary sibling stays behind: only the graph, its sidecar and the writer lock the save held.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(source_ / ".tessel")) names.push_back(entry.path().filename());
  // Directory iteration has no set order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"code-review.tsl", "code-review.tsl.lock", "code-review.tsl.lock-owner",
                                             "code-review.tsl.meta.json"}));
}

TEST_F(BuildCommand, TesselDirectoryShippedAsALinkIsRefused) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", source_ / ".tessel");
  // Set by the builder, so it shows whether the refusal came before the parse or only after the
  // work was done.
  bool built = false;
  auto summary = build_command(args(), [&](const TreeBuildRequest& request) {
    built = true;
    return graph_of("File", 1)(request);
  });
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().chain_text(),
            "refusing to write the graph into " + (source_ / ".tessel").string() + ": it is a symbolic link");
  EXPECT_FALSE(built);
  // The link's target must stay empty: the build may not leave even a lock or a temporary file
  // there.
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

// What stands at --output before the build: it is replaced only when it holds nothing or a graph.
struct OutputTargetCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the cases capture nothing and get the
  // target as an argument.
  void (*plant)(const fs::path& target);
  const char* refusal;  // null: the build replaces the target
};
// Gives the case's name in test output, as the overload for EditCase does.
void PrintTo(const OutputTargetCase& c, std::ostream* out) { *out << c.name; }

class OutputTarget : public BuildCommand, public ::testing::WithParamInterface<OutputTargetCase> {};

TEST_P(OutputTarget, IsReplacedOnlyWhenEmptyOrAGraph) {
  const fs::path target = dir_ / "target";
  GetParam().plant(target);
  // Taken without following links, so that a link is recorded as a link and the check after the
  // build would notice if it had become a regular file.
  const fs::file_type type_before = fs::symlink_status(target).type();
  // Only a regular file is read. Opening the fifo for reading would block, as nothing writes to
  // it, and a directory has no text to compare.
  const std::string content_before = fs::is_regular_file(fs::symlink_status(target)) ? read_text(target) : "";
  BuildArgs a = args();
  a.output = target;
  bool built = false;
  auto summary = build_command(a, [&](const TreeBuildRequest& request) {
    built = true;
    return graph_of("File", 1)(request);
  });
  // Cases without a refusal stop here: whatever stood at the target before, it must now load as a
  // graph.
  if (GetParam().refusal == nullptr) {
    ASSERT_TRUE(summary.has_value()) << summary.error().chain_text();
    EXPECT_TRUE(tessel::graph::io::load_graph_default(target).has_value());
    return;
  }
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().chain_text(), "refusing to write the graph to " + target.string() + ": " + GetParam().refusal);
  EXPECT_FALSE(built);
  EXPECT_EQ(fs::symlink_status(target).type(), type_before);
  if (type_before == fs::file_type::regular) {
    EXPECT_EQ(read_text(target), content_before);
  }
  // A refused target must not gain a sidecar, which would make a foreign file look like a built
  // artifact.
  EXPECT_FALSE(fs::exists(freshness::sidecar_path(target)));
}

// The first three bytes decide for a file with contents. Two bytes, RG, are too few to match and
// are refused, while RGF followed by a byte 5 and arbitrary text is replaced although it is no
// complete graph. The braces in the empty_file case matter: with parentheses the statement would
// declare a variable named t and create no file.
INSTANTIATE_TEST_SUITE_P(
    BuildCommand, OutputTarget,
    ::testing::Values(
        OutputTargetCase{"fifo", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
                         "it exists and is not a regular file"},
        OutputTargetCase{"directory", [](const fs::path& t) { fs::create_directory(t); },
                         "it exists and is not a regular file"},
        // A character device only as the link's target, never opened for writing.
        OutputTargetCase{"link_to_character_device", [](const fs::path& t) { fs::create_symlink("/dev/null", t); },
                         "it is a symbolic link"},
        OutputTargetCase{"source_file", [](const fs::path& t) { std::ofstream(t) << "import os\n"; },
                         "it is a file that is not a tessel graph (it does not start with \"RGF\")"},
        OutputTargetCase{"shorter_than_a_head", [](const fs::path& t) { std::ofstream(t) << "RG"; },
                         "it is a file that is not a tessel graph (it does not start with \"RGF\")"},
        OutputTargetCase{"empty_file", [](const fs::path& t) { std::ofstream{t}; }, nullptr},
        OutputTargetCase{"older_container_version", [](const fs::path& t) { std::ofstream(t) << "RGF\x05rest"; },
                         nullptr},
        OutputTargetCase{"absent", [](const fs::path&) {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildCommand, RebuildReplacesItsOwnGraph) {
  BuildArgs a = args();
  a.output = dir_ / "g.tsl";
  ASSERT_TRUE(build_command(a, graph_of("File", 1)).has_value());
  // The second build finds the first one's file at the target and may replace it because it is a
  // graph. Going from one node to two shows that the load below reads the second save.
  auto again = build_command(a, graph_of("File", 2));
  ASSERT_TRUE(again.has_value()) << again.error().chain_text();
  auto loaded = tessel::graph::io::load_graph_default(dir_ / "g.tsl");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(tessel::graph::storage::storage_node_count(graph_backend(*(*loaded))), 2u);
}

}  // namespace
}  // namespace vantrel::cli

namespace vantrel::cli {
namespace {

TEST_F(BuildCommand, QueryReadsTheBuiltArtifactInEachFormat) {
  ASSERT_TRUE(build_command(args(), graph_of("File", 3)).has_value());
  const fs::path artifact = source_ / ".tessel" / "code-review.tsl";
  tessel::graph::engine::Engine engine;
  // Runs the same query once per format on one engine. Both streams are captured and both are
  // taken back before the result is checked, so that neither is left redirected.
  const auto run_query = [&](QueryFormat format) {
    QueryArgs query;
    query.query = "MATCH (f:File) RETURN count(f) AS n";
    query.graph = artifact;
    query.format = format;
    // The query is to be answered only from a fresh artifact, which holds because nothing has
    // touched the source since the build.
    query.require_fresh = true;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto result = run_command(Cli{query}, engine);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result.has_value()) << result.error().chain_text();
    // The row count goes to standard error, so standard output carries the answer alone and can be
    // piped onward.
    EXPECT_EQ(err, "1 row(s)\n");
    return out;
  };
  // Three File nodes give one row holding the number 3, not a string. With a single integer column
  // the human and CSV forms happen to look the same.
  EXPECT_EQ(run_query(QueryFormat::Json), "{\"columns\":[\"n\"],\"rows\":[[3]]}\n");
  EXPECT_EQ(run_query(QueryFormat::Human), "n\n3\n");
  EXPECT_EQ(run_query(QueryFormat::Csv), "n\n3\n");

  // The same engine and artifact as above, but the statement would create a node. It must be
  // refused with the read-only text, which ties the test to the constant and not to a copy of its
  // words.
  QueryArgs mutation;
  mutation.query = "CREATE (n:File {path: 'x'})";
  mutation.graph = artifact;
  auto refused = run_command(Cli{mutation}, engine);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), kQueryReadOnlyText);
}

}  // namespace
}  // namespace vantrel::cli
