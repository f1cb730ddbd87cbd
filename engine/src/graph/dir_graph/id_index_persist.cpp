#include "graph/dir_graph/id_index_persist.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/writer.hpp"
#include "datatypes/value_binary.hpp"
#include "graph/storage/column_store/le_bytes.hpp"

namespace tessel::graph::dir_graph {

using datatypes::Value;
using datatypes::ValueKind;
using storage::disk::IdIndexVariant;

namespace {

// The keys of the index, each read as Key, sorted, then the nodes in the same order.
template <class Key, class KeyOf>
std::vector<std::uint8_t> sorted_payload(const IdIndex& index, KeyOf key_of) {
  std::vector<std::pair<Key, NodeIndex>> pairs;
  pairs.reserve(index.size());
  index.for_each([&](const Value& id, NodeIndex node) { pairs.emplace_back(key_of(id), node); });
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::uint8_t> out;
  out.reserve(pairs.size() * (sizeof(Key) + 4));
  for (const auto& [key, node] : pairs) storage::column_store::append_le<Key>(out, key);
  for (const auto& [key, node] : pairs) storage::column_store::append_le<std::uint32_t>(out, node);
  return out;
}

// Texts and their nodes sorted bytewise, as a text payload: the nodes, the key bounds, the keys' bytes.
// `each(add)` hands add(text, node) every entry; the texts may be made for the call only, so their bytes are
// gathered into one run and sorted as places in it. None when the keys' bytes would pass the u32 bounds or
// a text comes twice.
template <class Each>
std::optional<std::vector<std::uint8_t>> text_payload(std::size_t count, Each each) {
  struct Key {
    std::uint64_t at;
    std::uint32_t length;
    NodeIndex node;
  };
  std::vector<char> run;
  std::vector<Key> keys;
  keys.reserve(count);
  each([&](std::string_view text, NodeIndex node) {
    keys.push_back(Key{run.size(), static_cast<std::uint32_t>(text.size()), node});
    run.insert(run.end(), text.begin(), text.end());
  });
  if (run.size() > 0xFFFFFFFFull) return std::nullopt;
  const auto text_of = [&](const Key& key) { return std::string_view(run.data() + key.at, key.length); };
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return text_of(a) < text_of(b); });
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (text_of(keys[i - 1]) == text_of(keys[i])) return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(keys.size() * 8 + 4 + run.size());
  for (const Key& key : keys) storage::column_store::append_le<std::uint32_t>(out, key.node);
  std::uint32_t bound = 0;
  storage::column_store::append_le<std::uint32_t>(out, bound);
  for (const Key& key : keys) {
    bound += key.length;
    storage::column_store::append_le<std::uint32_t>(out, bound);
  }
  for (const Key& key : keys) {
    const std::string_view text = text_of(key);
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

bool plain_text(const Value& id) { return id.is(ValueKind::String) && !id.as_string().starts_with("[\""); }

}  // namespace

storage::disk::IdIndexEntryBytes id_index_entry_bytes(std::uint64_t type_key, const IdIndex& index) {
  storage::disk::IdIndexEntryBytes bytes;
  bytes.type_key = type_key;
  bytes.count = static_cast<std::uint32_t>(index.size());
  if (const PublishedIds* published = index.published(); published != nullptr && index.layer_empty()) {
    bytes.variant = published->entry.variant;
    bytes.borrowed = published->file->payload(published->entry);
    return bytes;
  }
  bool unique_ids = true;
  bool int64s = true;
  bool plain_texts = true;
  index.for_each([&](const Value& id, NodeIndex) {
    unique_ids = unique_ids && id.is(ValueKind::UniqueId);
    int64s = int64s && id.is(ValueKind::Int64);
    plain_texts = plain_texts && plain_text(id);
  });
  if (index.size() != 0 && unique_ids) {
    bytes.variant = IdIndexVariant::Integer;
    bytes.owned = sorted_payload<std::uint32_t>(index, [](const Value& id) { return id.as_unique_id(); });
    return bytes;
  }
  if (index.size() != 0 && int64s) {
    bytes.variant = IdIndexVariant::Int64;
    bytes.owned = sorted_payload<std::int64_t>(index, [](const Value& id) { return id.as_int64(); });
    return bytes;
  }
  if (index.size() != 0 && plain_texts) {
    auto payload = text_payload(index.size(), [&](const auto& add) {
      index.for_each([&](const Value& id, NodeIndex node) { add(id.as_string(), node); });
    });
    if (payload) {
      bytes.variant = IdIndexVariant::Text;
      bytes.owned = std::move(*payload);
      return bytes;
    }
  }
  bytes.variant = IdIndexVariant::General;
  codec::postcard::Writer out(bytes.owned);
  out.write_len(index.size());
  index.for_each([&](const Value& id, NodeIndex node) {
    datatypes::encode_value_binary(id, out);
    out.write_varint(node);
  });
  return bytes;
}

std::optional<storage::disk::IdIndexEntryBytes> text_entry_of_general(const storage::disk::DiskIdIndex& file,
                                                                     const storage::disk::IdIndexFileEntry& entry,
                                                                     std::uint64_t type_key) {
  if (entry.variant != IdIndexVariant::General || entry.count == 0) return std::nullopt;
  codec::postcard::Reader in(file.payload(entry));
  auto count = in.read_len(2);
  if (!count || *count != entry.count) return std::nullopt;
  bool plain = true;
  auto payload = text_payload(*count, [&](const auto& add) {
    for (std::size_t i = 0; i < *count; ++i) {
      auto id = datatypes::decode_value_binary(in);
      if (!id || !plain_text(*id)) {
        plain = false;
        break;
      }
      auto node = in.read_varint32();
      if (!node) {
        plain = false;
        break;
      }
      add(id->as_string(), *node);
    }
  });
  if (!plain || !payload || !in.at_end()) return std::nullopt;
  storage::disk::IdIndexEntryBytes bytes;
  bytes.type_key = type_key;
  bytes.variant = IdIndexVariant::Text;
  bytes.count = entry.count;
  bytes.owned = std::move(*payload);
  return bytes;
}

std::optional<IdIndex> id_index_of_entry(const storage::disk::SharedDiskIdIndex& file,
                                         const storage::disk::IdIndexFileEntry& entry) {
  if (entry.variant != IdIndexVariant::General) return IdIndex::over_published(PublishedIds{file, entry});
  codec::postcard::Reader in(file->payload(entry));
  // Each entry takes at least two bytes: a value's variant byte and the node's varint.
  auto count = in.read_len(2);
  if (!count || *count != entry.count) return std::nullopt;
  IdIndex index;
  index.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    auto id = datatypes::decode_value_binary(in);
    if (!id) return std::nullopt;
    auto node = in.read_varint32();
    // A key stored twice is refused; a number stored in two of its forms keeps the later one, so that the
    // index holds one form of each number as the lookups expect.
    if (!node || index.insert(std::move(*id), *node)) return std::nullopt;
  }
  if (!in.at_end()) return std::nullopt;
  return index;
}

}  // namespace tessel::graph::dir_graph
