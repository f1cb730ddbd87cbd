#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "graph/storage/mapped/io_error.hpp"
#include "graph/storage/mapped/mapped_file.hpp"

// The first steps of opening a raw index file of a generation, which tell an absent file from a broken one.
namespace tessel::graph::storage::disk {

// "invalid <file name> at '<path>': <what>", of the invalid-data kind: every refusal of an index file's
// content names the file so.
mapped::IoError index_file_refusal(const std::filesystem::path& path, std::string_view what);

// The file mapped read-only whole; none when it is absent, shorter than `header_bytes` or does not begin
// with the eight bytes of `magic`. A name that is not a regular file (a link, a directory, a device) is
// refused: "not a regular file".
std::expected<std::optional<std::shared_ptr<const mapped::MappedFile>>, mapped::IoError> map_index_file(
    const std::filesystem::path& path, const char (&magic)[8], std::uint64_t header_bytes);

}  // namespace tessel::graph::storage::disk
