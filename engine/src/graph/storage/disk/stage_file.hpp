#pragma once

#include <expected>
#include <filesystem>

#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

// The names an index file takes in a generation being staged. A stage may already share a name with the
// generation it was made from, so a writer never writes through a name it finds there: it takes the name
// away and creates the file new, or gives the name the very file it read when nothing changed.
namespace tessel::graph::storage::disk {

// Takes away whatever `path` holds (a file shared from the generation read, a link); an absent name is fine.
std::expected<void, mapped::IoError> take_away_stage_name(const std::filesystem::path& path);

// Gives `to` the file that `file` maps, read-only, for a save whose index has not changed since the open:
// kept when `to` already is that file, else a hard link replaces whatever the name held. False when it
// cannot be linked (another file system, a changed file): the caller then writes the file.
std::expected<bool, mapped::IoError> carry_mapped_file(const mapped::MappedFile& file, const std::filesystem::path& to);

}  // namespace tessel::graph::storage::disk
