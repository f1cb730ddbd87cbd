#include "rev/revision_snapshot.hpp"

#include <array>
#include <optional>
#include <system_error>

#include "builder/shared/build_timing.hpp"
#include "process/git_command.hpp"

namespace vantrel::ingest::rev {

namespace fs = std::filesystem;

namespace {

fs::path resolved_or_unchanged(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return (error ? path : resolved).lexically_normal();
}

std::expected<void, std::string> export_revision(const fs::path& repo_root, const std::string& revision,
                                                 const fs::path& snapshot_dir) {
  // The revision was resolved already, which refuses names that start with '-'; `--end-of-options` keeps
  // any other name from being read as an option as well. An archive passes content through the filter drivers
  // its attributes name, and both come from the repository: the drivers are blanked, so the snapshot holds the
  // content as committed.
  const std::array<std::string, 4> git{"archive", "--format=tar", "--end-of-options", revision};
  const std::array<std::string, 5> tar{"tar", "--ignore-zeros", "-x", "-C", snapshot_dir.string()};
  auto run = process::run_git_pipeline(repo_root, git, tar, {.blank_filters = true, .extra = {}});
  if (!run) {
    const std::string reason = run.error().error.message();
    switch (run.error().step) {
      case process::PipelineStep::ProducerStart: return std::unexpected("git archive failed to start: " + reason);
      case process::PipelineStep::ConsumerStart: return std::unexpected("tar failed to start: " + reason);
      case process::PipelineStep::ConsumerWait: return std::unexpected("tar wait failed: " + reason);
      case process::PipelineStep::ProducerWait: return std::unexpected("git archive wait failed: " + reason);
    }
  }
  if (!run->producer_status.success() || !run->consumer_status.success()) {
    return std::unexpected("archive pipeline failed: git archive status " + run->producer_status.text() +
                           "; stderr " + process::output_text(run->producer_error) + "; tar extract status " +
                           run->consumer_status.text() + "; stderr " + process::output_text(run->consumer_error));
  }
  return {};
}

// The part of `path` below `root` (empty for the root itself), or none when `path` does not lie below it. Both
// are normalised, so ".." can stand only at their start, where the root's own components must match it.
std::optional<fs::path> path_below(const fs::path& path, const fs::path& root) {
  auto part = path.begin();
  for (const fs::path& root_part : root) {
    if (root_part.empty()) continue;  // the empty last element of a path ending in '/'
    if (part == path.end() || *part != root_part) return std::nullopt;
    ++part;
  }
  fs::path below;
  for (; part != path.end(); ++part) {
    if (*part == "..") return std::nullopt;
    if (!part->empty()) below /= *part;
  }
  return below;
}

}  // namespace

std::expected<fs::path, std::string> snapshot_source(const fs::path& source, const fs::path& repo_root,
                                                     const fs::path& snapshot_dir) {
  auto inside = path_below(resolved_or_unchanged(source), resolved_or_unchanged(repo_root));
  if (!inside) return std::unexpected("source " + source.string() + " is outside repository root " + repo_root.string());
  return inside->empty() ? snapshot_dir : snapshot_dir / *inside;
}

std::expected<tessel::graph::engine::Graph, std::string> build_revision_snapshot(const fs::path& repo_root,
                                                                                 const std::string& revision,
                                                                                 const fs::path& snapshot_dir,
                                                                                 const TreeBuildRequest& options) {
  const BuildClock::time_point export_started = BuildClock::now();
  if (auto exported = export_revision(repo_root, revision, snapshot_dir); !exported) {
    return std::unexpected(std::move(exported.error()));
  }
  if (timing_enabled(options.verbose)) write_timing("revision export", export_started);
  auto build_path = snapshot_source(options.source, repo_root, snapshot_dir);
  if (!build_path) return std::unexpected(std::move(build_path.error()));
  // A revision may hold a symbolic link where the working tree has the source's directory; the build must not
  // follow it out of the snapshot into whatever the link names on this machine.
  std::error_code error;
  const fs::path real_build_path = fs::canonical(*build_path, error);
  if (!error && !path_below(real_build_path, resolved_or_unchanged(snapshot_dir))) {
    return std::unexpected("source " + options.source.string() + " leads outside the repository at revision " +
                           revision + " through a symbolic link");
  }
  TreeBuildRequest request = options;
  request.source = std::move(*build_path);
  request.read_observer = nullptr;  // the observer follows a working tree, which this is not
  return build_working_tree(request);
}

}  // namespace vantrel::ingest::rev
