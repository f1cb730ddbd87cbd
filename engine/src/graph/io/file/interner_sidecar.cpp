/*
 * Saves an interner's names as a sorted, framed list and interns such a list back. The writer
 * gathers views of the names, sorts and encodes them, then frames the payload and replaces the
 * file; the reader undoes the frame and feeds each name to the interner under a key computed from
 * its text. Both sides must keep the same layout: a count, then that many length-prefixed strings
 * and nothing more.
 */
#include "graph/io/file/interner_sidecar.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"

namespace tessel::graph::io {

std::expected<void, std::string> write_interner_sidecar(const std::filesystem::path& dir,
                                                        const storage::StringInterner& names) {
  std::vector<std::string_view> sorted;
  sorted.reserve(names.size());
  for (const auto& entry : names.entries()) sorted.push_back(entry.second);
  // Makes the payload depend on the set of names and not on the order the interner lists them in.
  // Names b and a encode as the bytes 02 01 61 01 62.
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint8_t> payload;
  codec::postcard::Writer out(payload);
  out.write_len(sorted.size());
  for (const std::string_view name : sorted) out.write_str(name);
  auto framed = frame_disk_sidecar(payload, "interner");
  if (!framed) return std::unexpected(std::move(framed.error()));
  const std::string_view bytes(reinterpret_cast<const char*>(framed->data()), framed->size());
  if (auto written = storage::disk::replace_file_through_sibling(dir / kInternerSidecarFile, bytes); !written) {
    return std::unexpected(std::string("Failed to write ") + kInternerSidecarFile + ": " + written.error().message);
  }
  return {};
}

// Names go in one at a time, so a failure part way leaves the earlier ones in the interner; a
// caller should not go on using it as if untouched.
std::expected<void, IoError> intern_sidecar_names(const DecompressedSection& content, storage::StringInterner& names) {
  auto payload = unframe_disk_sidecar(content.bytes, content.reserved);
  if (!payload) return std::unexpected(payload.error());
  const auto undecodable = [](std::string text) {
    return std::unexpected(undecodable_sidecar_payload(codec::CodecError{codec::codec_failure::Decode{kCodecName, std::move(text)}}));
  };
  codec::postcard::Reader in(*payload);
  // Every name takes at least its one-byte length.
  auto count = in.read_len(1);
  if (!count) return undecodable(count.error().text());
  for (std::size_t i = 0; i < *count; ++i) {
    auto name = in.read_str();
    if (!name) return undecodable(name.error().text());
    if (auto interned = names.try_intern(storage::InternedKey::from_name(*name), *name); !interned) {
      return std::unexpected(IoError::from_collision(interned.error()));
    }
  }
  // Checked after the counted names, since a count that is too small would otherwise drop the rest
  // unnoticed.
  if (!in.at_end()) {
    return std::unexpected(undecodable_sidecar_payload(codec::CodecError{codec::codec_failure::TrailingBytes{in.remaining()}}));
  }
  return {};
}

}  // namespace tessel::graph::io
