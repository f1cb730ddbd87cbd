/*
 * Makes the first generation of a disk graph and returns the graph as the writer of its root. The
 * order is fixed: the root is checked and made, disk_prepare_write takes the lock and working
 * directory, the check for an existing graph is repeated, and only then is an empty graph staged,
 * seeded and published. CURRENT is read back last, and an error at any step ends the creation with
 * its text.
 */
#include "graph/storage/disk/disk_graph_create.hpp"

#include <sys/stat.h>

#include <system_error>

#include "graph/storage/disk/generation_publish.hpp"

namespace tessel::graph::storage::disk {
namespace {

// Any failure of stat counts as absent: a dangling link, but also a directory that may not be
// searched.
bool examinable(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string create_failed(const std::filesystem::path& root, const std::string& detail) {
  return "Failed to create disk graph at '" + root.string() + "': " + detail;
}

std::string publish_failed(const std::filesystem::path& root, std::string_view step, const std::string& detail) {
  return "Failed to publish the initial generation for disk graph at '" + root.string() + "': " + std::string(step) +
         ": " + detail;
}

}  // namespace

bool disk_root_holds_graph(const std::filesystem::path& root) {
  return examinable(root / kCurrentFileName) || examinable(root / kDiskMetaFileName);
}

std::expected<CreatedDiskGraph, std::string> disk_graph_create(const std::filesystem::path& root, ExistingRoot existing,
                                                               const DiskSeedWriter& seed) {
  // System calls take the path as a C string, so a NUL inside it would make them act on a shorter
  // path.
  if (mapped::path_has_nul(root)) return std::unexpected(create_failed(root, mapped::nul_path_error().message));
  // Checked before anything is made, so a refused creation leaves the root exactly as it was.
  if (existing == ExistingRoot::refuse && disk_root_holds_graph(root)) {
    return std::unexpected(create_failed(
        root, "it already holds a disk graph (CURRENT or disk_graph_meta.json); open it, or create with replace "
              "to publish an empty generation over it"));
  }
  // A directory that already exists is no error here, which lets replace, or refuse on an empty
  // root, go on.
  std::error_code code;
  std::filesystem::create_directories(root, code);
  if (code) return std::unexpected(create_failed(root, IoError::from_errno(code.value()).message));

  CreatedDiskGraph created;
  created.write_state.root = root;
  if (auto prepared = disk_prepare_write(created.write_state); !prepared) {
    return std::unexpected(create_failed(root, prepared.error().message));
  }
  // Checked again under the lock: another writer may have published in between.
  if (existing == ExistingRoot::refuse && disk_root_holds_graph(root)) {
    return std::unexpected(create_failed(root, "another writer created a disk graph there first"));
  }
  created.data_dir = created.write_state.working_dir->segment_dir();

  auto staged = stage_next_generation(root);
  if (!staged) return std::unexpected(publish_failed(root, "begin", staged.error().message));
  // Seeding comes before the publish, so the generation is complete by the time it becomes
  // current.
  if (auto seeded = seed(staged->stage_dir); !seeded) return std::unexpected(seeded.error());
  if (auto published = disk_generation_publish(std::move(*staged)); !published) {
    return std::unexpected(publish_failed(root, "publish", published.error().message));
  }
  auto current = read_current_generation(root);
  if (!current) return std::unexpected("Failed to read the initial generation: " + current.error().message);
  created.generation = std::move(*current);
  return created;
}

}  // namespace tessel::graph::storage::disk
