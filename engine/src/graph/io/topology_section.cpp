#include "graph/io/topology_section.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"
#include "error/internal_fault.hpp"
#include "error/try.hpp"
#include "graph/io/learnt_bytes.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/section_frame_sink.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/io/section_stream.hpp"
#include "graph/io/slot_runs.hpp"
#include "graph/io/usual_edge_slot.hpp"
#include "graph/storage/fork_fold.hpp"
#include "graph/storage/memory_graph.hpp"
#include "graph/storage/page_prefault.hpp"
#include "graph/storage/stable_graph_bulk_fill.hpp"
#include "graph/parallel/worker_team.hpp"

namespace tessel::graph::io {
namespace {

using codec::postcard::DecodeError;
using codec::postcard::DecodeErrorKind;
using codec::postcard::Reader;
using codec::postcard::Writer;
using datatypes::Value;
using storage::EdgeRecord;
using storage::InternedKey;
using storage::NodeRecord;
using storage::StableGraph;

constexpr std::uint64_t kSlotLimit = 4'294'967'295ULL;
// Runs a save writes per thread before it hands them on: enough to keep the threads evenly busy, few
// enough that a wave holds a few megabytes of the payload.
constexpr std::size_t kRunsPerThreadInWave = 2;
// A topology payload at least this large is decoded while it is still being decompressed; below it the
// decompression is over before a thread of its own would pay off.
constexpr std::uint64_t kStreamedTopologyBytes = 4u << 20;
// Payload inflated ahead of the decode: four frames keep the walk fed, while the rest of a payload of many
// frames is not held beside the slots it fills. Unbounded, the frames all inflated within the first tens of
// milliseconds and the whole payload stayed until the decode had read it. Eight frames (with 64 runs of
// walk ahead) saved a percent or two of the open's wall time under load but let single opens peak 40-80 MiB
// above the rest again.
constexpr std::uint64_t kTopologyHeldBytes = 4 * kSectionFrameInputBytes;
// Saved topologies compress about three to one; a payload announced beyond this many times its compressed
// size is taken on trust only up to it.
constexpr std::uint64_t kUsualTopologyRatio = 16;
// Threads that fault in node slot pages while the decode fills them; the kernel zeroes pages faster than
// one thread decodes records into them. Edge slots are faulted in by their decoders: faulted in ahead, all
// of them were resident while much of the payload still was, which raised the open's peak by tens of
// mebibytes once the edge decode kept pace with the walk, for no time saved.
constexpr unsigned kPrefaultThreads = 2;

// Names of the keys a chunk writes. A topology repeats a handful of type and property names millions of
// times: the last few keys met are kept with their names, so a repeat costs a comparison instead of a
// lookup in the interner's table.
class KeyNames {
 public:
  explicit KeyNames(const storage::StringInterner& names) : names_(names) {}

  void write(InternedKey key, Writer& out) {
    for (const auto& [known, name] : recent_) {
      if (known == key && !name.empty()) {
        out.write_str(name);
        return;
      }
    }
    const std::string_view name = names_.resolve(key);
    // An empty name is never cached: the empty entries of the table would otherwise match it.
    if (!name.empty()) recent_[next_++ % recent_.size()] = {key, name};
    out.write_str(name);
  }

 private:
  const storage::StringInterner& names_;
  std::array<std::pair<InternedKey, std::string_view>, 4> recent_{};
  std::size_t next_ = 0;
};

// The live node records of the slots in [begin, end) in slot order, and the indexes of the vacant ones.
void write_node_chunk(const StableGraph& g, KeyNames& names, std::size_t begin, std::size_t end, Writer& records,
                      Writer& holes) {
  for (std::size_t n = begin; n < end; ++n) {
    const NodeRecord* record = g.node(static_cast<storage::NodeIndex>(n));
    if (record == nullptr) {
      holes.write_varint(n);
      continue;
    }
    datatypes::encode_value_binary(record->id(), records);
    datatypes::encode_value_binary(record->title(), records);
    names.write(record->node_type, records);
    // Node properties travel in the column sections.
    records.write_varint(0);
  }
}

// The edge slots in [begin, end), vacant ones included.
void write_edge_chunk(const StableGraph& g, KeyNames& names, std::size_t begin, std::size_t end, Writer& out) {
  std::vector<const EdgeRecord::Property*> sorted;
  for (std::size_t e = begin; e < end; ++e) {
    const EdgeRecord* record = g.edge(static_cast<storage::EdgeIndex>(e));
    if (record == nullptr) {
      out.write_u8(0);
      continue;
    }
    out.write_u8(1);
    out.write_varint(g.edge_source(static_cast<storage::EdgeIndex>(e)));
    out.write_varint(g.edge_target(static_cast<storage::EdgeIndex>(e)));
    names.write(record->connection_type, out);
    if (record->properties.empty()) {
      out.write_varint(0);
      continue;
    }
    // Ordered by the 64-bit key, one entry per key; of a repeated key the later entry is the one kept.
    sorted.clear();
    for (const auto& property : record->properties) sorted.push_back(&property);
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first.value < b->first.value; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i + 1 < sorted.size() && sorted[i + 1]->first == sorted[i]->first) continue;
      sorted[kept++] = sorted[i];
    }
    out.write_varint(kept);
    for (std::size_t i = 0; i < kept; ++i) {
      names.write(sorted[i]->first, out);
      datatypes::encode_value_binary(sorted[i]->second, out);
    }
  }
}

// The payload is cut into runs of slots that are written side by side and then laid end to end. Every
// field of a slot depends on that slot alone, so the joined runs are the bytes one pass over all slots
// writes, wherever the cuts fall and however many threads there are.
// Hands the payload's runs to `emit` in payload order; stops early when `emit` answers false. The runs are
// written a wave at a time, each wave's runs side by side, so that a caller that consumes each run as it
// comes (compresses and frees it) holds a wave's worth of the payload rather than the whole of it.
void write_slots(const StableGraph& g, const storage::StringInterner& names, const TopologyEncodeOptions& options,
                 const std::function<bool(std::vector<std::uint8_t>&&)>& emit) {
  std::size_t node_bound = g.node_slot_count();
  while (node_bound > 0 && !g.node_live(static_cast<storage::NodeIndex>(node_bound - 1))) --node_bound;
  std::size_t edge_bound = g.edge_slot_count();
  while (edge_bound > 0 && !g.edge_live(static_cast<storage::EdgeIndex>(edge_bound - 1))) --edge_bound;

  const std::size_t run = std::max<std::size_t>(options.slots_per_run, 1);
  const std::size_t node_runs = (node_bound + run - 1) / run;
  const std::size_t edge_runs = (edge_bound + run - 1) / run;
  const unsigned threads = std::max(options.threads, 1u);
  const std::size_t wave = std::size_t{threads} * kRunsPerThreadInWave;
  const auto one_varint = [](std::uint64_t value) {
    std::vector<std::uint8_t> bytes;
    Writer(bytes).write_varint(value);
    return bytes;
  };

  // Runs [0, runs) written by write(run, bytes) a wave at a time, a wave's runs side by side, then handed on
  // in order; false once `emit` stopped taking them.
  const auto in_waves = [&](std::size_t runs, const auto& write) {
    for (std::size_t first = 0; first < runs; first += wave) {
      const std::size_t count = std::min(wave, runs - first);
      std::vector<std::vector<std::uint8_t>> written(count);
      for_each_section_parallel(count, threads, [&](std::size_t i) { write(first + i, written[i]); });
      for (auto& bytes : written)
        if (!emit(std::move(bytes))) return false;
    }
    return true;
  };

  // The holes of every node run follow all the records: they wait, a few bytes a hole.
  std::vector<std::vector<std::uint8_t>> node_holes(node_runs);
  if (!emit(one_varint(g.node_count()))) return;
  const bool nodes_taken = in_waves(node_runs, [&](std::size_t i, std::vector<std::uint8_t>& records) {
    KeyNames keys(names);
    const std::size_t begin = i * run;
    const std::size_t end = std::min(node_bound, begin + run);
    // Room that is never written is never touched; a run outgrowing its room is copied as it doubles.
    records.reserve((end - begin) * 48);
    Writer out(records);
    Writer holes(node_holes[i]);
    write_node_chunk(g, keys, begin, end, out, holes);
  });
  if (!nodes_taken || !emit(one_varint(node_bound - g.node_count()))) return;
  for (auto& holes : node_holes)
    if (!emit(std::move(holes))) return;
  std::vector<std::uint8_t> edges_head;
  Writer head(edges_head);
  head.write_varint(1);  // directed
  head.write_varint(edge_bound);
  if (!emit(std::move(edges_head))) return;
  in_waves(edge_runs, [&](std::size_t i, std::vector<std::uint8_t>& slots) {
    KeyNames keys(names);
    const std::size_t begin = i * run;
    const std::size_t end = std::min(edge_bound, begin + run);
    slots.reserve((end - begin) * 32);
    Writer out(slots);
    write_edge_chunk(g, keys, begin, end, out);
  });
}

DecodeError custom(std::string message) { return DecodeError{DecodeErrorKind::Custom, std::move(message)}; }

// A record that does not decode fails the whole section load with the decoder's own text.
template <typename T>
std::expected<T, IoError> section_read(std::expected<T, DecodeError> step) {
  if (!step) return std::unexpected(deserialization_error(decode_failure(step.error())));
  return std::move(*step);
}

// Names read back into keys. A topology repeats a handful of type and property names millions of times, so
// the last few names seen are kept with their keys and a repeat costs a comparison instead of a hash and an
// interner lookup. Without an interner the reader only computes keys: every name it meets must have been
// interned before, by the reader that walked the same bytes first.
class KeyReader {
 public:
  explicit KeyReader(storage::StringInterner* names) : names_(names) { lengths_.fill(kNoLength); }

  std::expected<InternedKey, DecodeError> read(Reader& in) {
    // A name equal to one seen before was valid UTF-8 then: only a new name is read as text and checked.
    const Reader start = in;
    auto raw = in.read_bytes();
    if (!raw) return std::unexpected(raw.error());
    const std::string_view bytes(reinterpret_cast<const char*>(raw->data()), raw->size());
    for (std::size_t i = 0; i < kRecent; ++i) {
      if (lengths_[i] == bytes.size() && names_seen_[i] == bytes) return keys_[i];
    }
    in = start;
    auto name = in.read_str();
    if (!name) return std::unexpected(name.error());
    const InternedKey key = InternedKey::from_name(*name);
    // Two names with one key cannot both be told apart later: the file is refused.
    if (names_ != nullptr && !names_->try_intern(key, *name)) return std::unexpected(custom("interned key collision"));
    const std::size_t i = next_++ % kRecent;
    names_seen_[i] = std::string(*name);
    keys_[i] = key;
    lengths_[i] = name->size();
    heads_[i] = head_of(reinterpret_cast<const std::uint8_t*>(name->data()), name->size(), name->size());
    return key;
  }

  // The key of the name whose length byte is at `at`, when it is one seen before; `at` then moves past it.
  // Anything else (a new name, a length of two bytes or more, a name cut off) is left to `read`.
  std::optional<InternedKey> recent_at(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
    const std::size_t hit = find_recent(bytes, size, at);
    if (hit == kRecent) return std::nullopt;
    return keys_[hit];
  }

  // `recent_at` for a walk that needs no key: whether the name was one seen before (`at` then past it).
  bool skip_recent(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
    return find_recent(bytes, size, at) != kRecent;
  }

 private:
  static constexpr std::size_t kRecent = 16;
  // The length of an entry not yet filled: no name has it.
  static constexpr std::size_t kNoLength = SIZE_MAX;

  // The entry of the name whose length byte is at `at` (moving `at` past it), or kRecent.
  std::size_t find_recent(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
    if (at >= size || bytes[at] >= 0x80) return kRecent;
    const std::size_t length = bytes[at];
    if (length > size - at - 1) return kRecent;
    const std::uint8_t* name = bytes + at + 1;
    const std::uint64_t head = head_of(name, length, size - at - 1);
    // The name met last is tried first: a run of edges often has one type. Each try compares the length and
    // the first eight bytes as words; only a longer name has its rest compared.
    const auto matches = [&](std::size_t i) {
      return lengths_[i] == length && heads_[i] == head &&
             (length <= 8 || std::memcmp(names_seen_[i].data() + 8, name + 8, length - 8) == 0);
    };
    std::size_t hit = last_hit_;
    if (!matches(hit)) {
      for (hit = 0; hit < kRecent && !matches(hit); ++hit) {
      }
      if (hit == kRecent) return kRecent;
      last_hit_ = hit;
    }
    at += 1 + length;
    return hit;
  }

  // The first eight bytes of a name of `length` bytes (zero beyond its end) as one word; `room` bytes can be
  // read from `name`.
  static std::uint64_t head_of(const std::uint8_t* name, std::size_t length, std::size_t room) noexcept {
    std::uint64_t head = 0;
    if (room >= 8) {
      std::memcpy(&head, name, 8);
      if (length < 8) head &= (std::uint64_t{1} << (8 * length)) - 1;
    } else {
      std::memcpy(&head, name, std::min<std::size_t>(length, 8));
    }
    return head;
  }

  storage::StringInterner* names_;
  std::array<std::size_t, kRecent> lengths_{};
  std::array<std::uint64_t, kRecent> heads_{};
  std::array<InternedKey, kRecent> keys_{};
  std::array<std::string, kRecent> names_seen_{};
  std::size_t next_ = 0;
  std::size_t last_hit_ = 0;
};

// A varint of at most `kMaxBytes` bytes at `at`, by the rules of the checked reader (whose last byte may
// carry only the bits the type has left); false (and `at` unmoved) where that reader would stop with an error.
template <class Int, std::size_t kMaxBytes, std::uint8_t kLastByteMax>
inline bool varint_at(const std::uint8_t* bytes, std::size_t size, std::size_t& at, Int& value) {
  Int result = 0;
  for (std::size_t i = 0; i < kMaxBytes; ++i) {
    if (at + i >= size) return false;
    const std::uint8_t byte = bytes[at + i];
    if (i == kMaxBytes - 1 && byte > kLastByteMax) return false;
    result |= static_cast<Int>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      at += i + 1;
      value = result;
      return true;
    }
  }
  return false;
}

inline bool varint32_at(const std::uint8_t* bytes, std::size_t size, std::size_t& at, std::uint32_t& value) {
  return varint_at<std::uint32_t, 5, 15>(bytes, size, at, value);
}

inline bool varint64_at(const std::uint8_t* bytes, std::size_t size, std::size_t& at, std::uint64_t& value) {
  return varint_at<std::uint64_t, 10, 1>(bytes, size, at, value);
}

// Moves `at` past two varint32s, as two `varint32_at` calls would; false where either would be. The usual
// pair (each of at most four bytes) is measured from one eight-byte word without a branch per byte.
inline bool skip_two_varint32s(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
  if (size - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, 8);
    std::uint64_t ends = ~word & 0x8080808080808080ULL;
    const unsigned first = static_cast<unsigned>(std::countr_zero(ends)) / 8 + 1;
    ends &= ends - 1;
    const unsigned both = static_cast<unsigned>(std::countr_zero(ends)) / 8 + 1;
    // A varint of four bytes or fewer carries 28 bits at most, which always fit.
    if (ends != 0 && first <= 4 && both - first <= 4) {
      at += both;
      return true;
    }
  }
  std::uint32_t ignored = 0;
  std::size_t moved = at;
  if (!varint32_at(bytes, size, moved, ignored) || !varint32_at(bytes, size, moved, ignored)) return false;
  at = moved;
  return true;
}

// Moves `at` past a stored value of one of the plain kinds (unique id, integer, float, text, boolean, null,
// node reference) by its layout alone; false (with `at` anywhere) for any other kind or a value cut off.
inline bool skip_plain_value(const std::uint8_t* bytes, std::size_t size, std::size_t& at) {
  if (at >= size) return false;
  const std::uint8_t kind = bytes[at++];
  std::uint32_t small = 0;
  std::uint64_t large = 0;
  switch (kind) {
    case 0:  // unique id
    case 8:  // node reference
      return varint32_at(bytes, size, at, small);
    case 1:  // integer
      return varint64_at(bytes, size, at, large);
    case 2:  // float
      if (size - at < 8) return false;
      at += 8;
      return true;
    case 3:  // text
      if (!varint64_at(bytes, size, at, large) || large > size - at) return false;
      at += static_cast<std::size_t>(large);
      return true;
    case 4:  // boolean
      if (at >= size) return false;
      ++at;
      return true;
    case 7:  // null
      return true;
    default:
      return false;
  }
}

// Reads a property list into `properties` (emptied first): an edge's own list, or a vector that a node
// reader keeps from record to record.
template <typename PropertyList>
std::expected<void, DecodeError> read_properties_into(Reader& in, KeyReader& keys, PropertyList& properties) {
  properties.clear();
  auto count = in.read_len(2);
  if (!count) return std::unexpected(count.error());
  if (*count == 0) return {};
  properties.reserve(std::min<std::size_t>(*count, 26'214));
  // Positions by key, kept once a list is long enough that a linear search for repeats would turn a long
  // hostile list into quadratic work.
  hashing::FlatHashMap<std::uint64_t, std::size_t> positions;
  for (std::size_t i = 0; i < *count; ++i) {
    auto key = keys.read(in);
    if (!key) return std::unexpected(key.error());
    auto value = datatypes::decode_value_binary(in);
    if (!value) return std::unexpected(value.error());
    // A later entry of the same key replaces the earlier.
    std::optional<std::size_t> same;
    if (properties.size() < 16) {
      for (std::size_t p = 0; p < properties.size(); ++p) {
        if (properties[p].first == *key) same = p;
      }
    } else {
      if (positions.empty()) {
        for (std::size_t p = 0; p < properties.size(); ++p) positions.emplace(properties[p].first.value, p);
      }
      if (auto found = positions.find(key->value); found != positions.end()) same = found->second;
    }
    if (same) {
      properties[*same].second = std::move(*value);
    } else {
      if (!positions.empty()) positions.emplace(key->value, properties.size());
      properties.emplace_back(*key, std::move(*value));
    }
  }
  return {};
}


IoError payload_error(std::string why) { return deserialization_error(decode_failure(custom(std::move(why)))); }

// One edge slot as stored: vacant, or a live edge with its endpoints and record.
struct DecodedEdge {
  bool live = false;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  EdgeRecord record;
};

// Reads edge slots one at a time. The usual slot (a known type name, no cut-off varint) is read straight
// from the bytes; anything else is read again from the slot's first byte by the checked reader, which gives
// the result, or the error, a reader going field by field gives.
class EdgeSlotReader {
 public:
  EdgeSlotReader(std::span<const std::uint8_t> payload, KeyReader& keys) : payload_(payload), keys_(keys) {}

  // Reads from here on see `payload`, the same bytes with more of them arrived.
  void rebind(std::span<const std::uint8_t> payload) noexcept { payload_ = payload; }

  // The slot at `pos` into `slot`; answers the position after it.
  std::expected<std::size_t, IoError> read(std::size_t pos, DecodedEdge& slot) {
    const std::uint8_t* const bytes = payload_.data();
    const std::size_t size = payload_.size();
    if (UsualEdgeSlot::Read usual; usual_.read(bytes, size, pos, usual)) {
      slot.live = true;
      slot.source = usual.source;
      slot.target = usual.target;
      slot.record.connection_type = usual_type_;
      if (!slot.record.properties.empty()) slot.record.properties.clear();
      return usual.end;
    }
    if (pos < size && bytes[pos] == 0) {
      slot.live = false;
      return pos + 1;
    }
    std::size_t at = pos + 1;
    std::optional<InternedKey> known_type;
    if (pos < size && bytes[pos] == 1 && varint32_at(bytes, size, at, slot.source) && varint32_at(bytes, size, at, slot.target)) {
      const std::size_t type_at = at;
      known_type = keys_.recent_at(bytes, size, at);
      if (!known_type) return read_checked(pos, slot);
      slot.live = true;
      slot.record.connection_type = *known_type;
      if (at < size && bytes[at] == 0) {
        if (!slot.record.properties.empty()) slot.record.properties.clear();
        learn_usual(type_at, at + 1, *known_type);
        return at + 1;
      }
      Reader rest(payload_.subspan(at));
      if (auto filled = read_properties_into(rest, keys_, slot.record.properties); !filled) {
        return std::unexpected(deserialization_error(decode_failure(filled.error())));
      }
      return at + rest.position();
    }
    return read_checked(pos, slot);
  }

  // Moves `pos` past the slots of the usual layout that follow it in a row, `most` of them at most, within
  // the bytes arrived; answers how many. The walk measures most slots here, before `skip_known` measures
  // the next.
  std::size_t skip_usual(std::size_t& pos, std::size_t most) const noexcept {
    const std::uint8_t* const bytes = payload_.data();
    const std::size_t size = payload_.size();
    std::size_t slots = 0;
    for (; slots < most; ++slots) {
      const std::size_t end = usual_.end_of(bytes, size, pos);
      if (end == 0) break;
      pos = end;
    }
    return slots;
  }

  // The end of the slot at `pos` measured from its layout alone, for a vacant slot or a live one whose type
  // and property names were met lately and whose property values are of the plain kinds; nullopt for any
  // other slot, which `read` must take. The fields are not checked: a slot measured here whose text is not
  // UTF-8, say, still fails when `read` decodes it, and the slots after it are measured right all the same.
  std::optional<std::size_t> skip_known(std::size_t pos) {
    const std::uint8_t* const bytes = payload_.data();
    const std::size_t size = payload_.size();
    if (pos >= size) return std::nullopt;
    if (bytes[pos] == 0) return pos + 1;
    std::size_t at = pos + 1;
    if (bytes[pos] != 1 || !skip_two_varint32s(bytes, size, at)) return std::nullopt;
    const std::size_t type_at = at;
    const std::optional<InternedKey> type = keys_.recent_at(bytes, size, at);
    if (!type || at >= size || bytes[at] >= 0x80) return std::nullopt;
    if (bytes[at] == 0) {
      learn_usual(type_at, at + 1, *type);
      return at + 1;
    }
    for (std::size_t count = bytes[at++]; count > 0; --count) {
      if (!keys_.skip_recent(bytes, size, at) || !skip_plain_value(bytes, size, at)) return std::nullopt;
    }
    return at;
  }

 private:
  std::expected<std::size_t, IoError> read_checked(std::size_t pos, DecodedEdge& slot) {
    Reader in(payload_.subspan(std::min(pos, payload_.size())));
    auto present = TESSEL_TRY(section_read(in.read_u8()));
    if (present > 1) {
      return std::unexpected(deserialization_error(
          codec::CodecError{codec::codec_failure::Decode{kCodecName, "Found an Option discriminant that wasn't 0 or 1"}}));
    }
    if (present == 0) {
      slot.live = false;
      return pos + in.position();
    }
    auto source = TESSEL_TRY(section_read(in.read_varint32()));
    auto target = TESSEL_TRY(section_read(in.read_varint32()));
    auto type = TESSEL_TRY(section_read(keys_.read(in)));
    if (auto filled = read_properties_into(in, keys_, slot.record.properties); !filled) {
      return std::unexpected(deserialization_error(decode_failure(filled.error())));
    }
    slot.live = true;
    slot.source = source;
    slot.target = target;
    slot.record.connection_type = type;
    return pos + in.position();
  }

  // The slot whose type name starts at `type_at` and which ends at `end` has the usual layout, and its name
  // (that of `type`) was read before: slots like it are read and measured as usual from here on.
  void learn_usual(std::size_t type_at, std::size_t end, InternedKey type) noexcept {
    usual_.learn(payload_.subspan(type_at, end - type_at));
    usual_type_ = type;
  }

  std::span<const std::uint8_t> payload_;
  KeyReader& keys_;
  // The layout of the slots read lately, and the key of its type name.
  UsualEdgeSlot usual_;
  InternedKey usual_type_;
};

// What is wrong with the endpoints of an edge that `endpoint_error` refused.
[[gnu::cold, gnu::noinline]] IoError endpoint_refusal(std::uint64_t node_slots, const DecodedEdge& edge) {
  if (edge.source >= node_slots || edge.target >= node_slots) return payload_error("edge endpoint beyond the node slots");
  return payload_error("edge endpoint is a vacant node slot");
}

// An edge must join live nodes: the writer never names a vacant slot as an endpoint. Every edge of a load
// passes here, so the test stays inline and the error's making apart.
inline std::optional<IoError> endpoint_error(const storage::StableGraphBulkFill& fill, std::uint64_t node_slots,
                                             const DecodedEdge& edge) {
  if (edge.source < node_slots && edge.target < node_slots && fill.node_live(edge.source) &&
      fill.node_live(edge.target)) [[likely]] {
    return std::nullopt;
  }
  return endpoint_refusal(node_slots, edge);
}

// The payload as the decoder sees it: whole from the start, or arriving from a section stream. Only the
// thread that decodes the payload's head, tail and walk reads `arrived`; run decoders index `storage`,
// which never moves, within records the walk has measured.
class PayloadFeed {
 public:
  explicit PayloadFeed(std::span<const std::uint8_t> whole) : storage_(whole), arrived_(whole) {}
  explicit PayloadFeed(SectionStream& stream)
      : stream_(&stream), storage_(stream.storage()), arrived_(stream.arrived()) {}

  std::span<const std::uint8_t> storage() const noexcept { return storage_; }
  std::span<const std::uint8_t> arrived() const noexcept { return arrived_; }
  // The payload's size as far as it is known ahead, for sizing reservations only. A frame header is not
  // data: what it announces counts only up to a usual topology's ratio to the compressed bytes, so that a
  // small hostile section cannot have slots reserved (and their pages faulted in) for gigabytes before
  // its bytes exist; a payload beyond the guess has its last slots read one at a time.
  std::size_t expected_size() const noexcept {
    if (stream_ == nullptr) return storage_.size();
    return static_cast<std::size_t>(std::min(stream_->announced_size(), stream_->compressed_size() * kUsualTopologyRatio));
  }
  // Waits for more bytes; false when none will come.
  bool await_more() {
    if (stream_ == nullptr) return false;
    const std::size_t before = arrived_.size();
    arrived_ = stream_->wait_beyond(before);
    return arrived_.size() > before;
  }
  // The bytes [begin, end) have been read for the last time: a stream's pages under them go back, so that
  // the payload does not add to the open's peak beside the slots it fills. Calls come one at a time.
  void release(std::size_t begin, std::size_t end) noexcept {
    if (stream_ == nullptr) return;
    begin = std::max(begin, released_);
    if (end <= begin || end > storage_.size()) return;
    released_ = stream_->release(storage_.subspan(begin, end - begin));
  }
  // Every byte there will be.
  std::span<const std::uint8_t> all() {
    while (await_more()) {
    }
    return arrived_;
  }

 private:
  SectionStream* stream_ = nullptr;
  std::span<const std::uint8_t> storage_;
  std::span<const std::uint8_t> arrived_;
  // Where the pages given back end: bytes before it are not given back again.
  std::size_t released_ = 0;
};

// Runs read(arrived bytes) until it succeeds or no more bytes can come: a read that fails for want of
// bytes is tried again on more, so the last answer is the one the whole payload gives.
template <class Read>
auto read_arrived(PayloadFeed& feed, Read read) {
  for (;;) {
    auto result = read(feed.arrived());
    if (result || !feed.await_more()) return result;
  }
}

// The walk of a decode in runs: a slot is measured by its layout where the reader can, and read in full
// (interning the names it meets) where it must; each thread's decoder then reads slots with names computed,
// not interned, and places them. A slot that does not read on the bytes arrived so far is tried again when
// more have come; a record that fits in the arrived bytes reads as it does in the whole payload.
template <class SlotReader, class Decoded>
class SlotWalker {
 public:
  SlotWalker(PayloadFeed& feed, KeyReader& keys) : feed_(feed), reader_(feed.arrived(), keys) {}

  bool has_byte_at(std::size_t pos) {
    while (pos >= feed_.arrived().size()) {
      if (!feed_.await_more()) return false;
      reader_.rebind(feed_.arrived());
    }
    return true;
  }

  void release_read(std::size_t begin, std::size_t end) noexcept { feed_.release(begin, end); }

  // Slots of the usual layout in a row, for a reader that knows one (see EdgeSlotReader::skip_usual).
  std::size_t skip_usual(std::size_t& pos, std::size_t most)
    requires requires(const SlotReader& reader) { reader.skip_usual(pos, most); }
  {
    return reader_.skip_usual(pos, most);
  }

  std::optional<std::size_t> measure(std::size_t pos) {
    for (;;) {
      if (auto end = reader_.skip_known(pos)) return end;
      if (auto read = reader_.read(pos, scratch_)) return *read;
      if (!feed_.await_more()) return std::nullopt;
      reader_.rebind(feed_.arrived());
    }
  }

 private:
  PayloadFeed& feed_;
  SlotReader reader_;
  Decoded scratch_;
};

// The facts of the edges a thread decodes, kept on its own and added to the decode's by `merge` once the
// thread has decoded its slots. The merge allocates, so it is a step of the decode (a refusal there fails
// the decode as any other), never the work of a destructor.
class EdgeFactsSeen {
 public:
  explicit EdgeFactsSeen(TopologyEdgeFacts& all, std::mutex& all_lock) : all_(all), all_lock_(all_lock) {}
  EdgeFactsSeen(const EdgeFactsSeen&) = delete;
  EdgeFactsSeen& operator=(const EdgeFactsSeen&) = delete;

  void merge() {
    const std::lock_guard lock(all_lock_);
    all_.connection_types.insert(seen_.connection_types.begin(), seen_.connection_types.end());
    all_.any_properties = all_.any_properties || seen_.any_properties;
  }

  // A run of edges mostly has one type: only a change of type is looked up.
  void saw(const EdgeRecord& record) {
    if (!last_type_ || *last_type_ != record.connection_type) {
      seen_.connection_types.insert(record.connection_type);
      last_type_ = record.connection_type;
    }
    seen_.any_properties = seen_.any_properties || !record.properties.empty();
  }

 private:
  TopologyEdgeFacts& all_;
  std::mutex& all_lock_;
  TopologyEdgeFacts seen_;
  std::optional<InternedKey> last_type_;
};

class EdgeSlotDecoder {
 public:
  EdgeSlotDecoder(std::span<const std::uint8_t> payload, std::uint64_t node_slots, storage::StableGraphBulkFill& fill,
                  TopologyEdgeFacts& facts, std::mutex& facts_lock)
      : keys_(nullptr), reader_(payload, keys_), node_slots_(node_slots), fill_(fill), facts_(facts, facts_lock) {}
  // The reader holds a reference to this decoder's own names.
  EdgeSlotDecoder(const EdgeSlotDecoder&) = delete;
  EdgeSlotDecoder& operator=(const EdgeSlotDecoder&) = delete;

  std::expected<std::size_t, IoError> decode(std::size_t slot, std::size_t pos) {
    auto next = reader_.read(pos, edge_);
    if (!next) return next;
    if (!edge_.live) {
      fill_.place_vacant_edge(static_cast<storage::EdgeIndex>(slot));
      return next;
    }
    if (auto bad = endpoint_error(fill_, node_slots_, edge_)) return std::unexpected(std::move(*bad));
    facts_.saw(edge_.record);
    fill_.place_edge(static_cast<storage::EdgeIndex>(slot), edge_.source, edge_.target, std::move(edge_.record));
    return next;
  }

  void place_empty(std::size_t slot) { fill_.place_vacant_edge(static_cast<storage::EdgeIndex>(slot)); }

  void finish() { facts_.merge(); }

 private:
  KeyReader keys_;
  EdgeSlotReader reader_;
  std::uint64_t node_slots_;
  storage::StableGraphBulkFill& fill_;
  DecodedEdge edge_;
  EdgeFactsSeen facts_;
};

// Live node records in order: an id, a title, a type name and a property list each.
class NodeRecordReader {
 public:
  NodeRecordReader(std::span<const std::uint8_t> payload, KeyReader& keys) : payload_(payload), keys_(keys) {}

  void rebind(std::span<const std::uint8_t> payload) noexcept { payload_ = payload; }

  // The record at `pos`; answers the position after it.
  std::expected<std::size_t, IoError> read(std::size_t pos, NodeRecord& record) {
    if (const std::size_t usual = usual_length(pos)) {
      record = NodeRecord(usual_type_);
      return pos + usual;
    }
    Reader in(payload_.subspan(std::min(pos, payload_.size())));
    auto id = TESSEL_TRY(section_read(datatypes::decode_value_binary(in)));
    auto title = TESSEL_TRY(section_read(datatypes::decode_value_binary(in)));
    auto type = TESSEL_TRY(section_read(keys_.read(in)));
    record = NodeRecord{std::move(id), std::move(title), type, {}};
    if (auto filled = read_properties_into(in, keys_, scratch_); !filled) {
      return std::unexpected(deserialization_error(decode_failure(filled.error())));
    }
    if (!scratch_.empty()) {
      storage::PropertyMap& map = *record.property_map();
      for (auto& [key, value] : scratch_) map.insert_or_assign(key, std::move(value));
    } else if (!record.holds_id_or_title()) {
      learn_usual(pos, pos + in.position(), type);
    }
    return pos + in.position();
  }

  // The end of the record at `pos` when it is the usual one, whose node holds nothing but `usual_type()`;
  // 0 for any other record, which `read` must take.
  std::size_t usual_end(std::size_t pos) const noexcept {
    const std::size_t usual = usual_length(pos);
    return usual != 0 ? pos + usual : 0;
  }
  InternedKey usual_type() const noexcept { return usual_type_; }

  // Moves `pos` past the usual records that follow it in a row, `most` of them at most, within the bytes
  // arrived; answers how many.
  std::size_t skip_usual(std::size_t& pos, std::size_t most) const noexcept {
    std::size_t records = 0;
    for (; records < most; ++records) {
      const std::size_t usual = usual_length(pos);
      if (usual == 0) break;
      pos += usual;
    }
    return records;
  }

  // The end of the record at `pos` measured from its layout alone, for plain ids and titles, a type name met
  // lately and no properties; nullopt for any other record, which `read` must take. As for edge slots, the
  // fields are not checked here.
  std::optional<std::size_t> skip_known(std::size_t pos) {
    if (const std::size_t usual = usual_length(pos)) return pos + usual;
    const std::uint8_t* const bytes = payload_.data();
    const std::size_t size = payload_.size();
    std::size_t at = pos;
    if (!skip_plain_value(bytes, size, at) || !skip_plain_value(bytes, size, at)) return std::nullopt;
    const bool without_id_or_title = at == pos + 2 && bytes[pos] == kNullKind && bytes[pos + 1] == kNullKind;
    const std::optional<InternedKey> type = keys_.recent_at(bytes, size, at);
    if (!type || at >= size || bytes[at] != 0) return std::nullopt;
    if (without_id_or_title) learn_usual(pos, at + 1, *type);
    return at + 1;
  }

 private:
  static constexpr std::uint8_t kNullKind = 7;

  // The length of the usual record when the one at `pos` is that record byte for byte, else 0.
  std::size_t usual_length(std::size_t pos) const noexcept {
    const std::size_t size = payload_.size();
    if (pos > size || size - pos < LearntBytes::kReach) return 0;
    return usual_.length_at(payload_.data() + pos);
  }

  // The record [begin, end) holds no id, title or property, and its type name (that of `type`) was read
  // before: a record of the same bytes reads as it did.
  void learn_usual(std::size_t begin, std::size_t end, InternedKey type) noexcept {
    usual_.learn(payload_.subspan(begin, end - begin));
    usual_type_ = type;
  }

  std::span<const std::uint8_t> payload_;
  KeyReader& keys_;
  std::vector<EdgeRecord::Property> scratch_;
  // The record read lately that holds nothing but its type, and the key of that type's name.
  LearntBytes usual_;
  InternedKey usual_type_;
};

class NodeRecordDecoder {
 public:
  NodeRecordDecoder(std::span<const std::uint8_t> payload, storage::StableGraphBulkFill& fill)
      : keys_(nullptr), reader_(payload, keys_), fill_(fill) {}
  NodeRecordDecoder(const NodeRecordDecoder&) = delete;
  NodeRecordDecoder& operator=(const NodeRecordDecoder&) = delete;

  std::expected<std::size_t, IoError> decode(std::size_t slot, std::size_t pos) {
    // Most records are the usual one: its node is made in its slot, with no record to move there.
    if (const std::size_t end = reader_.usual_end(pos)) {
      fill_.place_node(static_cast<storage::NodeIndex>(slot), reader_.usual_type());
      return end;
    }
    NodeRecord record;
    auto next = reader_.read(pos, record);
    if (next) fill_.place_node(static_cast<storage::NodeIndex>(slot), std::move(record));
    return next;
  }

  void place_empty(std::size_t slot) { fill_.place_vacant_node(static_cast<storage::NodeIndex>(slot)); }

 private:
  KeyReader keys_;
  NodeRecordReader reader_;
  storage::StableGraphBulkFill& fill_;
};

// Decodes slots [0, slot_limit) from `pos` in runs; `make_decoder` gives each thread its decoder.
template <class Walker, class MakeDecoder>
SlotRunsOutcome decode_in_runs(std::size_t pos, std::size_t slot_limit, parallel::WorkerTeam& team, Walker& walker,
                               MakeDecoder make_decoder) {
  SlotRuns<Walker, MakeDecoder> runs(slot_limit, walker, std::move(make_decoder));
  return runs.run(pos, team);
}

}  // namespace

namespace {

// The in-memory slots a topology is written from: the graph's own, or a flattened copy of a fork (held in
// `flattened`); `Encode` for a disk-mode graph or a fork that cannot be flattened.
std::expected<const storage::MemoryGraph*, codec::CodecError> topology_slots(
    const dir_graph::DirGraph& graph, std::shared_ptr<storage::MemoryGraph>& flattened) {
  const storage::GraphBackend& backend = graph_backend(graph);
  const storage::MemoryGraph* memory = backend.memory_graph();
  if (memory == nullptr && backend.fork() != nullptr) {
    auto copy = storage::fork_flattened_copy(*backend.fork());
    if (!copy) return std::unexpected(encode_failure("Serde Serialization Error"));
    flattened = std::move(*copy);
    memory = flattened.get();
  }
  // A disk-mode graph is a directory saved by the disk save; it never becomes a topology section.
  if (memory == nullptr) return std::unexpected(encode_failure("Serde Serialization Error"));
  return memory;
}

}  // namespace

std::expected<PayloadPieces, codec::CodecError> encode_topology_payload(const dir_graph::DirGraph& graph,
                                                                   const TopologyEncodeOptions& options) {
  std::shared_ptr<storage::MemoryGraph> flattened;
  auto memory = topology_slots(graph, flattened);
  if (!memory) return std::unexpected(memory.error());
  PayloadPieces payload;
  write_slots((*memory)->graph, graph_interner(graph), options, [&](std::vector<std::uint8_t>&& run) {
    payload.runs.push_back(std::move(run));
    return true;
  });
  if (payload.size() > kPayloadLengthLimit) {
    return std::unexpected(codec::CodecError{codec::codec_failure::SizeLimit{payload.size(), kPayloadLengthLimit}});
  }
  return payload;
}

std::expected<SectionBytes, IoError> encode_topology_section(const dir_graph::DirGraph& graph,
                                                             const TopologyEncodeOptions& options) {
  const auto refused = [](const codec::CodecError& error) { return IoError{IoErrorKind::Other, error.message(), nullptr}; };
  std::shared_ptr<storage::MemoryGraph> flattened;
  auto memory = topology_slots(graph, flattened);
  if (!memory) return std::unexpected(refused(memory.error()));
  const StableGraph& slots = (*memory)->graph;
  SectionFrameSink sink(options.threads, 64 + slots.node_slot_count() * 48 + slots.edge_slot_count() * 32);
  std::optional<IoError> failure;
  // Past the length limit nothing more is compressed; the runs are still counted, so that the refusal
  // names the payload's whole length.
  std::uint64_t length = 0;
  write_slots(slots, graph_interner(graph), options, [&](std::vector<std::uint8_t>&& run) {
    length += run.size();
    if (length > kPayloadLengthLimit) return true;
    auto added = sink.add(std::move(run));
    if (!added) failure = std::move(added.error());
    return added.has_value();
  });
  if (failure) return std::unexpected(std::move(*failure));
  if (length > kPayloadLengthLimit)
    return std::unexpected(refused(codec::CodecError{codec::codec_failure::SizeLimit{length, kPayloadLengthLimit}}));
  return std::move(sink).finish();
}

namespace {

// What lies between the node records and the edge slots: the node holes and the edge slots' head.
struct SlotsBetween {
  std::vector<std::uint32_t> holes;
  std::uint64_t node_slots = 0;
  std::size_t edge_bound = 0;
  std::size_t edges_pos = 0;
};

std::expected<SlotsBetween, IoError> read_slots_between(std::span<const std::uint8_t> payload, std::size_t pos,
                                                       std::size_t live_count) {
  const auto fail = [](std::string why) { return std::unexpected(payload_error(std::move(why))); };
  SlotsBetween between;
  Reader in(payload.subspan(std::min(pos, payload.size())));
  auto hole_count = TESSEL_TRY(section_read(in.read_len(1)));
  between.holes.reserve(std::min<std::size_t>(hole_count, 262'144));
  for (std::size_t i = 0; i < hole_count; ++i) {
    auto hole = TESSEL_TRY(section_read(in.read_varint32()));
    if (!between.holes.empty() && hole <= between.holes.back()) return fail("hole indexes are not strictly ascending");
    between.holes.push_back(hole);
  }
  between.node_slots = std::uint64_t{live_count} + hole_count;
  if (between.node_slots >= kSlotLimit) return fail("node slot count overflows");
  if (!between.holes.empty() && between.holes.back() >= between.node_slots) return fail("hole index beyond the node slots");
  auto direction = TESSEL_TRY(section_read(in.read_varint64()));
  if (direction != 1) return fail("undirected topology");
  auto edge_bound = TESSEL_TRY(section_read(in.read_len(1)));
  if (edge_bound >= kSlotLimit) return fail("edge slot count overflows");
  between.edge_bound = edge_bound;
  between.edges_pos = pos + in.position();
  return between;
}

// The slots of a payload that is whole or still arriving. Every answer, error or not, is the one the whole
// payload gives: what did not read on the bytes arrived is read again on more.
std::expected<StableGraph, IoError> decode_topology(PayloadFeed& feed, storage::StringInterner& names,
                                                    TopologyEdgeFacts& facts) {
  KeyReader keys(&names);
  std::mutex facts_lock;
  // id, title, type name and property count take at least a byte each.
  auto head = read_arrived(feed, [](std::span<const std::uint8_t> bytes) -> std::expected<std::pair<std::size_t, std::size_t>, IoError> {
    Reader in(bytes);
    auto live_count = TESSEL_TRY(section_read(in.read_len(4)));
    return std::pair{live_count, in.position()};
  });
  if (!head) return std::unexpected(std::move(head.error()));
  const auto [live_count, first_record] = *head;
  // The live node records come before the list of holes that says which slots they take. Each is decoded
  // once, straight into the next slot; a file with holes then has its slots moved apart once they are known.
  if (live_count >= kSlotLimit) return std::unexpected(payload_error("node slot count overflows"));
  StableGraph graph;
  storage::StableGraphBulkFill fill(graph);
  // Declared after the graph, so that their threads have stopped before its slots are freed. The decode's
  // helpers are started before the page faulting that would hold up their start.
  parallel::WorkerTeam team;
  std::optional<storage::PagePrefault> node_pages;
  // The slots are allocated up front, the node slots' pages faulted in beside the decode. What a count claims is
  // taken on trust only as far as the bytes left could hold such records at a usual size; beyond that the
  // slots grow as records arrive.
  const std::size_t expected = std::max(feed.expected_size(), first_record);
  const std::size_t nodes_ahead = std::min<std::size_t>(live_count, (expected - first_record) / 16);
  const unsigned threads = section_threads();
  team.grow_to(slot_run_helpers(nodes_ahead, threads));
  node_pages.emplace(fill.reserve_nodes(nodes_ahead), kPrefaultThreads);
  const std::span<const std::uint8_t> storage = feed.storage();
  std::size_t pos = first_record;
  std::size_t n = 0;
  {
    SlotWalker<NodeRecordReader, NodeRecord> walker(feed, keys);
    auto decoded = decode_in_runs(pos, nodes_ahead, team, walker, [&] { return NodeRecordDecoder(storage, fill); });
    // Placed slots are the graph's from here, so that a refused load frees them with it.
    fill.adopt_placed_nodes(decoded.end_slot);
    if (decoded.error) return std::unexpected(std::move(*decoded.error));
    n = decoded.end_slot;
    pos = decoded.end_pos;
  }
  if (n < live_count) {
    // Records beyond the reserved slots are read one at a time from the whole payload.
    NodeRecordReader reader(feed.all(), keys);
    for (; n < live_count; ++n) {
      NodeRecord record;
      auto next = reader.read(pos, record);
      if (!next) return std::unexpected(std::move(next.error()));
      fill.push_node(std::move(record));
      pos = *next;
    }
  }
  auto between = read_arrived(feed, [&](std::span<const std::uint8_t> bytes) { return read_slots_between(bytes, pos, live_count); });
  if (!between) return std::unexpected(std::move(between.error()));
  // The payload's own checks (endpoints in range and live, holes ascending and in range) are the ones a
  // bulk fill needs.
  fill.spread_nodes_around(between->holes);
  const std::uint64_t total = between->node_slots;
  const std::size_t edge_bound = between->edge_bound;
  pos = between->edges_pos;

  // Every slot takes a byte at least; what the count claims beyond a usual size is not reserved ahead.
  const std::size_t slots_ahead = std::min<std::size_t>(edge_bound, (std::max(expected, pos) - pos) / 8);
  team.grow_to(slot_run_helpers(slots_ahead, threads));
  fill.reserve_edges(slots_ahead);
  std::size_t e = 0;
  {
    SlotWalker<EdgeSlotReader, DecodedEdge> walker(feed, keys);
    auto decoded = decode_in_runs(pos, slots_ahead, team, walker,
                                  [&] { return EdgeSlotDecoder(storage, total, fill, facts, facts_lock); });
    fill.adopt_placed_edges(decoded.end_slot);
    if (decoded.error) return std::unexpected(std::move(*decoded.error));
    e = decoded.end_slot;
    pos = decoded.end_pos;
  }
  const std::span<const std::uint8_t> payload = feed.all();
  EdgeSlotReader reader(payload, keys);
  DecodedEdge edge;
  EdgeFactsSeen tail_facts(facts, facts_lock);
  for (; e < edge_bound; ++e) {
    auto next = reader.read(pos, edge);
    if (!next) return std::unexpected(std::move(next.error()));
    if (edge.live) {
      if (auto bad = endpoint_error(fill, total, edge)) return std::unexpected(std::move(*bad));
      tail_facts.saw(edge.record);
      fill.push_edge(edge.source, edge.target, std::move(edge.record));
    } else {
      fill.push_vacant_edge();
    }
    pos = *next;
  }
  if (pos != payload.size()) {
    return std::unexpected(
        deserialization_error(codec::CodecError{codec::codec_failure::TrailingBytes{payload.size() - pos}}));
  }
  tail_facts.merge();
  fill.finish();
  return graph;
}

}  // namespace

std::expected<StableGraph, IoError> decode_topology_payload(std::span<const std::uint8_t> payload, std::uint64_t reserved,
                                                            storage::StringInterner& names, TopologyEdgeFacts* facts) {
  if (auto limits = payload_limits_error(payload.size(), reserved)) return std::unexpected(envelope_error(*limits));
  PayloadFeed feed(payload);
  TopologyEdgeFacts seen;
  auto slots = decode_topology(feed, names, seen);
  if (facts != nullptr) *facts = std::move(seen);
  return slots;
}

std::expected<StableGraph, IoError> decode_topology_section(std::span<const std::uint8_t> compressed,
                                                            storage::StringInterner& names, std::uint64_t limit,
                                                            TopologyEdgeFacts* facts,
                                                            std::function<void(std::span<const std::uint8_t>)> input_done) {
  // A payload the envelope would refuse is refused before it is decompressed: on the frames' word when they
  // announce their sizes (a valid frame decodes to exactly that), else by never decompressing more. The
  // walk refuses sizes beyond the load limit, and a section cut inside a frame, before anything is reserved.
  auto walked = walk_section_frames(compressed, limit);
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (const auto announced = walked->announced_total; announced && *announced > kPayloadLengthLimit) {
    return std::unexpected(envelope_error(*payload_limits_error(*announced, *announced)));
  }
  limit = std::min(limit, kPayloadLengthLimit);
  if (auto stream = SectionStream::start(compressed, kStreamedTopologyBytes, limit, kTopologyHeldBytes,
                                           std::move(input_done))) {
    PayloadFeed feed(*stream);
    TopologyEdgeFacts seen;
    auto slots = decode_topology(feed, names, seen);
    // The decompression's own failure comes first, as it does when the section is decompressed whole.
    auto extent = stream->finish();
    if (!extent) return std::unexpected(std::move(extent.error()));
    if (!stream->overflowed()) {
      if (auto limits = payload_limits_error(extent->length, extent->reserved)) return std::unexpected(envelope_error(*limits));
      if (facts != nullptr) *facts = std::move(seen);
      return slots;
    }
    // A frame did not hold what it announced: decompress the section whole and decode it afresh.
    names = storage::StringInterner();
  }
  auto payload = decompress_section(compressed, limit);
  if (!payload) return std::unexpected(std::move(payload.error()));
  return decode_topology_payload(payload->bytes, payload->reserved, names, facts);
}

}  // namespace tessel::graph::io
