/*
 * Picks the manifest that configures a server and parses it. A lookup uses the first source that
 * is set, the named file, then the graph, then the directory, and does not move on when that
 * source yields nothing. Files found by looking go through one shared gate on type, real location
 * and ownership, while a named file is tested just for being a regular file. A parent directory's
 * manifest is parsed once during discovery to read its opt-in patterns and again by the final
 * lookup.
 */
#include "server/manifest/discovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "server/manifest/name_glob.hpp"
#include "server/support/logging.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_lists.hpp"

namespace ferrule::manifest {
namespace {

constexpr std::string_view kTarget = "ferrule::server::manifest";

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as
// not regular.
bool is_regular(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !error;
}

// A manifest found by looking, not named by the operator: it must really live in the directory it was found
// in. A symbolic link there pointing out of that directory would let whoever controls the link's target
// configure this server.
bool stays_within(const std::filesystem::path& file, const std::filesystem::path& directory) {
  std::error_code error;
  const auto real_file = std::filesystem::canonical(file, error);
  if (error) return false;
  // A bare file name has an empty parent path, which canonical would refuse, so "." takes its
  // place. Resolving both sides lets a directory that is itself reached through a link still
  // compare as equal.
  const auto real_dir = std::filesystem::canonical(directory.empty() ? "." : directory, error);
  if (error) return false;
  return support::is_within(real_file.parent_path(), real_dir);
}

// The type test comes first so that an absent manifest is passed over silently; the two later
// refusals concern a file that exists, so they are logged.
bool found_here(const std::filesystem::path& candidate, const std::filesystem::path& directory) {
  if (!is_regular(candidate)) return false;
  if (!stays_within(candidate, directory)) {
    log::emit(log::Level::warn, kTarget, "manifest is a link out of its directory; ignoring",
              {{"manifest", support::display_path(candidate)}});
    return false;
  }
  if (!is_trusted_manifest_file(candidate)) {
    log::emit(log::Level::warn, kTarget,
              "manifest is owned by another user or writable by others; ignoring it, so it enables nothing",
              {{"manifest", support::display_path(candidate)}});
    return false;
  }
  return true;
}

}  // namespace

bool is_trusted_manifest_file(const std::filesystem::path& path) {
  struct stat status {};
  // stat follows links, so owner and mode are those of the target. Mode 0644 passes, while 0664
  // and 0646 fail on the group or other write bit.
  if (::stat(path.c_str(), &status) != 0) return false;
  const bool owner_ok = status.st_uid == ::geteuid() || status.st_uid == 0;
  return owner_ok && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::filesystem::path> sibling_manifest_path(const std::filesystem::path& graph) {
  const std::filesystem::path name = graph.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::string file = name.string();
  const std::size_t dot = file.rfind('.');
  // The last extension is dropped and a leading dot stays in the stem: `a.b.bin` leads to
  // `a.b_mcp.yaml`, `.data` to `.data_mcp.yaml`.
  const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  const std::filesystem::path candidate = graph.parent_path() / (stem + "_mcp.yaml");
  if (!found_here(candidate, graph.parent_path())) return std::nullopt;
  return candidate;
}

std::optional<std::filesystem::path> discover_manifest(const std::filesystem::path& directory) {
  const std::filesystem::path own = directory / kManifestFileName;
  if (found_here(own, directory)) return own;
  const std::filesystem::path parent = directory.parent_path();
  if (parent == directory || !directory.has_relative_path()) return std::nullopt;
  std::error_code error;
  const auto real_dir = std::filesystem::canonical(directory, error);
  if (error) return std::nullopt;
  const auto real_parent = std::filesystem::canonical(parent, error);
  // The textual parent can be the same place: `/srv/work/.` has the parent `/srv/work`. Comparing
  // resolved paths keeps a directory from serving as its own parent.
  if (error || real_parent == real_dir) return std::nullopt;
  const std::filesystem::path candidate = parent / kManifestFileName;
  if (!found_here(candidate, parent)) return std::nullopt;
  const std::string shown = support::display_path(candidate);
  // A parent manifest that does not parse is passed over with a warning. The directory's own
  // manifest was returned unparsed above, so its errors surface in find_server_manifest instead.
  auto parsed = parse_manifest(candidate);
  if (!parsed) {
    log::emit(log::Level::warn, kTarget, "parent-walk manifest exists but failed to parse; ignoring",
              {{"manifest", shown}, {"error", parsed.error().display()}});
    return std::nullopt;
  }
  if (!parsed->workspace || !parsed->workspace->applies_to) {
    log::emit(log::Level::info, kTarget,
              "parent-walk manifest does not declare workspace.applies_to; ignoring (set workspace.applies_to: "
              "<pattern> to opt in)",
              {{"manifest", shown}});
    return std::nullopt;
  }
  const std::string basename = real_dir.filename().string();
  if (!support::is_valid_utf8(basename)) return std::nullopt;
  const auto& patterns = *parsed->workspace->applies_to;
  if (any_name_glob_matches(patterns, basename)) {
    log::emit(log::Level::info, kTarget, "manifest discovered via parent-walk fallback (workspace.applies_to matched)",
              {{"workspace_dir", support::display_path(directory)}, {"manifest", shown}});
    return candidate;
  }
  log::emit(log::Level::info, kTarget,
            "parent-walk manifest's workspace.applies_to does not match this workspace_dir's basename; ignoring",
            {{"workspace_dir", support::display_path(real_dir)},
             {"manifest", shown},
             {"basename", basename},
             {"patterns", support::quoted_list(patterns)}});
  return std::nullopt;
}

std::expected<std::optional<WorkspaceManifest>, ManifestError> find_server_manifest(const ManifestLookup& lookup) {
  std::optional<std::filesystem::path> found;
  // A named file that is missing is an error, whereas a search that finds nothing ends as an empty
  // optional, which callers must keep apart from a failure.
  if (lookup.mcp_config) {
    if (!is_regular(*lookup.mcp_config)) {
      return std::unexpected(
          ManifestError{"<manifest>", "--mcp-config path does not exist: " + support::display_path(*lookup.mcp_config)});
    }
    found = lookup.mcp_config;
  } else if (lookup.graph) {
    found = sibling_manifest_path(*lookup.graph);
  } else if (lookup.workspace_dir) {
    found = discover_manifest(*lookup.workspace_dir);
  }
  if (!found) return std::optional<WorkspaceManifest>();
  auto manifest = parse_manifest(*found);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  return std::optional<WorkspaceManifest>(std::move(*manifest));
}

}  // namespace ferrule::manifest
