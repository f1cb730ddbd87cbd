#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace ferrule::sources {

// Reads a whole regular file. Anything else (a directory, a FIFO, a device, a socket) is refused before a byte is
// read, checked on the opened descriptor so that an entry swapped after resolution cannot slip through; a FIFO
// would otherwise block the tool worker forever and a device could stream without end. Files above `max_bytes`
// are refused too: one answer must not pull an arbitrarily large file into memory. The error is the text an
// agent sees after "Error reading file: ".
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// The refusal of a file above `max_bytes`, as the reads above give it.
std::string file_too_large_text(std::uint64_t max_bytes);

// The same read for the entry `below` a directory (empty: the directory itself), opened from the directory's
// descriptor one component at a time, each with O_NOFOLLOW. A symbolic link at any component is refused, not
// followed, so a link swapped in after the path was resolved and checked cannot carry the read out of `directory`:
// what is checked (fstat) and read is the entry actually opened. `below` must be relative and hold no "..".
std::expected<std::string, std::string> read_regular_file_below(const std::filesystem::path& directory,
                                                                const std::filesystem::path& below,
                                                                std::uint64_t max_bytes);

}  // namespace ferrule::sources
