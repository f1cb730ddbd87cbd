#include "build/build_command.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include <nlohmann/json.hpp>

#include "builder/record_release.hpp"
#include "codec/json/json_tree.hpp"
#include "builder/shared/build_timing.hpp"
#include "freshness/fingerprint.hpp"
#include "graph/recipes/code_review/code_review_skill.hpp"
#include "freshness/recorded_path.hpp"
#include "freshness/sidecar.hpp"
#include "freshness/status_command.hpp"
#include "rev/git_revisions.hpp"
#include "rev/revision_build.hpp"
#include "text/utf8.hpp"

namespace vantrel::cli {

namespace fs = std::filesystem;
using nlohmann::json;
using tessel::graph::engine::Graph;

namespace {

constexpr const char* kInstructions =
    "Code graph built from the current working tree at {source}. Refresh the artifact after source changes and "
    "verify review findings against exact source lines.";

std::string instructions_for(const std::string& source) {
  std::string text = kInstructions;
  const std::string placeholder = "{source}";
  text.replace(text.find(placeholder), placeholder.size(), source);
  return text;
}

// Runs `step` and, when timing lines are on and it succeeded, writes "[timing] {label}: {seconds}s".
template <typename Step>
auto timed(const char* label, Step&& step) {
  const auto started = vantrel::ingest::BuildClock::now();
  auto result = step();
  if (result && freshness::timing_lines_enabled()) vantrel::ingest::write_timing(label, started);
  return result;
}

// What a build may replace: nothing, an empty regular file (a name handed out by mktemp) or a graph file. A
// device, a pipe, a link, a directory or a file of other content (a mistyped --output naming a source file)
// is refused before anything is built, so that a careless path never loses what stood there.
std::optional<CliError> refuse_artifact_target(const fs::path& artifact, const std::string& shown) {
  const std::string refusal = "refusing to write the graph to " + shown + ": ";
  struct stat info {};
  if (::lstat(artifact.c_str(), &info) != 0) return std::nullopt;  // nothing there; the save reports other failures
  if (S_ISLNK(info.st_mode)) return CliError(refusal + "it is a symbolic link");
  if (!S_ISREG(info.st_mode)) return CliError(refusal + "it exists and is not a regular file");
  if (info.st_size == 0) return std::nullopt;
  const int fd = ::open(artifact.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CliError(refusal + "it could not be read to check that it is a graph", CliError::system(errno));
  std::array<std::uint8_t, 4> head{};
  ssize_t got = 0;
  while ((got = ::pread(fd, head.data(), head.size(), 0)) < 0 && errno == EINTR) {
  }
  const int read_error = errno;
  ::close(fd);
  if (got < 0) return CliError(refusal + "it could not be read to check that it is a graph", CliError::system(read_error));
  // Only the magic decides, since a graph of an older container version is still a graph, and building over
  // it is how it is brought up to date.
  if (got < 4 || !tessel::graph::engine::starts_like_graph_file(head)) {
    return CliError(refusal + "it is a file that is not a tessel graph (it does not start with \"RGF\")");
  }
  return std::nullopt;
}

struct BuiltGraph {
  Graph graph;
  std::string source_fingerprint;
  std::vector<freshness::UnreadPath> unread;  // below the source, so left out of graph and state alike
};

std::expected<BuiltGraph, CliError> build_working_tree_graph(const BuildArgs& args, const fs::path& source_path,
                                                             const std::string& source, const TreeBuilder& build_tree,
                                                             vantrel::ingest::RecordRelease& spent_records) {
  // The source state is taken with the build, not after it: what the build reads before its parse is hashed
  // first and each parsed file from the bytes the parse read, so that an edit made while the build reads the
  // tree makes the artifact stale, and no source file is read twice.
  auto source_state = timed("source fingerprint", [&] { return freshness::open_working_tree_state(source); });
  if (!source_state) return std::unexpected(std::move(source_state.error()));
  auto built = build_tree(TreeBuildRequest{source_path, !args.no_tests, args.include_docs, args.max_loc_per_file,
                                           args.verbose, source_state->get(), nullptr, &spent_records});
  if (!built) return std::unexpected(CliError(std::move(built.error())));
  const auto state_started = vantrel::ingest::BuildClock::now();
  std::string fingerprint = freshness::working_tree_fingerprint(source, **source_state);
  if (freshness::timing_lines_enabled()) vantrel::ingest::write_timing("source fingerprint, unparsed files", state_started);
  Graph graph = std::move(*built);
  tessel::graph::engine::set_graph_instructions(graph, instructions_for(source));
  return BuiltGraph{std::move(graph), std::move(fingerprint), (*source_state)->unread_paths()};
}

// A revision build reads committed content only, so its fingerprint is the commits the revisions name; the
// graph carries the revision provenance its builder wrote.
std::expected<BuiltGraph, CliError> build_revisions_graph(const BuildArgs& args, const fs::path& source_path,
                                                          const std::vector<std::string>& revisions,
                                                          std::string fingerprint) {
  const TreeBuildRequest request{source_path, !args.no_tests, args.include_docs, args.max_loc_per_file,
                                 args.verbose, nullptr};
  auto built = args.rev ? vantrel::ingest::rev::build_code_tree_rev(*args.rev, args.repo_root, request)
                        : vantrel::ingest::rev::build_code_tree_revs(revisions, args.repo_root, request);
  if (!built) return std::unexpected(CliError(std::move(built.error())));
  return BuiltGraph{std::move(*built), std::move(fingerprint), {}};
}

}  // namespace

fs::path default_artifact_path(const fs::path& canonical_source) {
  fs::path base = canonical_source;
  std::error_code error;
  const fs::file_status status = fs::status(canonical_source, error);
  if (!error && fs::is_regular_file(status) && canonical_source.has_parent_path()) base = canonical_source.parent_path();
  return base / ".tessel" / "code-review.tsl";
}

std::expected<json, CliError> build_command(const BuildArgs& args, const TreeBuilder& build_tree, Graph* kept) {
  std::error_code error;
  const fs::path source_path = fs::canonical(args.source, error);
  if (error) {
    return std::unexpected(CliError("source does not exist: " + args.source.string(), CliError(error.message())));
  }
  auto source = freshness::recorded_path_text(source_path);
  if (!source) return std::unexpected(std::move(source.error()));
  const fs::path artifact = args.output.value_or(default_artifact_path(source_path));
  auto output = freshness::recorded_path_text(artifact);
  if (!output) return std::unexpected(std::move(output.error()));
  std::optional<std::string> repo_root;
  if (args.repo_root) {
    const fs::path canonical_root = fs::canonical(*args.repo_root, error);
    auto text = freshness::recorded_path_text(error ? *args.repo_root : canonical_root);
    if (!text) return std::unexpected(std::move(text.error()));
    repo_root = std::move(*text);
  }

  if (!args.output) {
    // The default directory comes with the source tree: a `.tessel` shipped as a link would send the graph
    // and its sidecar wherever it points.
    const fs::path directory = artifact.parent_path();
    if (fs::is_symlink(fs::symlink_status(directory, error))) {
      return std::unexpected(CliError("refusing to write the graph into " + directory.string() +
                                      ": it is a symbolic link"));
    }
  }
  if (auto refusal = refuse_artifact_target(artifact, *output)) return std::unexpected(std::move(*refusal));

  // Revisions are resolved before anything is created, so a name git does not know leaves no trace.
  const std::vector<std::string> revisions =
      args.rev ? std::vector<std::string>{*args.rev} : vantrel::ingest::rev::dedup_revisions(args.revs);
  std::string revisions_fingerprint;
  if (!revisions.empty()) {
    auto fingerprint = freshness::source_fingerprint(*source, repo_root, revisions);
    if (!fingerprint) return std::unexpected(std::move(fingerprint.error()));
    revisions_fingerprint = std::move(*fingerprint);
  }

  if (const fs::path parent = artifact.parent_path(); !parent.empty() && parent != artifact.root_path()) {
    fs::create_directories(parent, error);
    if (error) return std::unexpected(CliError("could not create " + parent.string(), CliError(error.message())));
  }

  // The parse records of a working-tree build are freed beside the save rather than before it; whatever
  // way this returns, the owner's destructor waits for the frees.
  vantrel::ingest::RecordRelease spent_records;
  auto built = revisions.empty() ? build_working_tree_graph(args, source_path, *source, build_tree, spent_records)
                                 : build_revisions_graph(args, source_path, revisions, std::move(revisions_fingerprint));
  if (!built) return std::unexpected(std::move(built.error()));
  Graph graph = std::move(built->graph);
  const std::string source_fingerprint = std::move(built->source_fingerprint);

  if (!tessel::graph::engine::has_node_of_type(*graph, "File") &&
      !tessel::graph::engine::has_node_of_type(*graph, "Doc")) {
    return std::unexpected(CliError("graph is empty \u2014 no source files or docs were ingested under " + *source +
                                    "; not writing " + *output +
                                    ". Check that the source path points at the code you meant to ingest."));
  }

  if (args.embed_skills) {
    tessel::graph::engine::Engine engine;
    auto embedded =
        timed("embed skills", [&] { return tessel::graph::recipes::embed_code_review_skill(engine, graph); });
    if (!embedded) return std::unexpected(CliError("could not embed the code-review skill: " + embedded.error().message()));
  }

  // The sidecar records the artifact's fingerprint as the save wrote it: the same value a reader of the
  // finished file computes, without reading it back.
  freshness::ArtifactFingerprintFold artifact_fold;
  tessel::graph::engine::SaveOptions save_options;
  save_options.on_written = [&artifact_fold](std::span<const std::uint8_t> bytes) { artifact_fold.fold(bytes); };
  // Nothing else of this process runs beside the save, and the parse has just shown the cores free: the
  // sections are packed and compressed on as many threads as a load decodes them with.
  save_options.threads = tessel::graph::engine::section_save_threads();
  auto saved = timed("save graph", [&] { return tessel::graph::engine::save_graph(graph, artifact, save_options); });
  if (!saved) return std::unexpected(CliError("failed to save " + *output + ": " + saved.error()));
  const freshness::ArtifactFingerprint artifact_now = artifact_fold.result();

  freshness::SidecarRecord record;
  record.artifact_bytes = artifact_now.bytes;
  record.artifact_fingerprint = artifact_now.fingerprint;
  record.fingerprint = source_fingerprint;
  record.embed_skills = args.embed_skills;
  record.include_docs = args.include_docs;
  record.include_tests = !args.no_tests;
  record.max_loc_per_file = args.max_loc_per_file;
  record.mode = revisions.empty() ? "working-tree" : args.rev ? "single-revision" : "multi-revision";
  record.revisions = revisions;
  record.output = *output;
  record.repo_root = repo_root;
  record.source = *source;
  const fs::path sidecar = freshness::sidecar_path(artifact);
  if (auto written = freshness::write_sidecar(sidecar, record); !written) return std::unexpected(std::move(written.error()));
  const auto release_started = vantrel::ingest::BuildClock::now();
  spent_records.wait();
  if (freshness::timing_lines_enabled()) vantrel::ingest::write_timing("release parse records, wait", release_started);
  if (kept != nullptr) *kept = std::move(graph);
  // The graph is saved and usable, but it is not the whole tree: say what it lacks rather than call it fresh.
  if (const std::string warning = freshness::unread_paths_warning(built->unread); !warning.empty()) {
    std::fwrite(warning.data(), 1, warning.size(), stderr);
    std::fflush(stderr);
  }

  return json(json::object_t{
      {"status", json("built")},
      {"fresh", json(built->unread.empty())},
      {"graph", json(*output)},
      {"metadata", json(tessel::text::utf8_lossy(sidecar.native()))},
      {"source", json(*source)},
      {"mode", json(record.mode)},
      {"revisions", tessel::codec::json::json_string_array(revisions)},
      {"embed_skills", json(args.embed_skills)},
      {"bytes", json(artifact_now.bytes)},
  });
}

}  // namespace vantrel::cli
