#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "graph/io/section_codec.hpp"
#include "graph/storage/names/interner.hpp"

// The names of a disk generation, `interner.bin.zst`: a framed sidecar whose payload is the sequence of every
// name of the graph's interner, sorted ascending by bytes. Keys are not stored; a reader interns each name
// under the hash of its bytes, as the graph itself does.
namespace tessel::graph::io {

inline constexpr const char* kInternerSidecarFile = "interner.bin.zst";

// Writes `interner.bin.zst` in `dir` through a sibling renamed into place (an empty interner gives the frame
// with the one-byte payload 0). Texts: "interner serialization failed: …", "interner compression failed: …",
// "Failed to write interner.bin.zst: …".
std::expected<void, std::string> write_interner_sidecar(const std::filesystem::path& dir,
                                                        const storage::StringInterner& names);

// Interns every name of decompressed `interner.bin.zst` content into `names`. Every failure is invalid data:
// the frame's refusals, "disk sidecar payload is undecodable: …" for a payload that is no sequence of texts
// or has bytes after it, and the interner's collision for a name whose key another name holds.
std::expected<void, IoError> intern_sidecar_names(const DecompressedSection& content, storage::StringInterner& names);

}  // namespace tessel::graph::io
