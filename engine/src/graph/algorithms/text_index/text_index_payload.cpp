/*
 * Saves a map of text indexes to bytes behind a caller's magic and reads it back. Encoding and
 * decoding mirror each other field by field, so a change to the order on one side must be made on
 * the other. The dictionary is not saved but rebuilt from the term names. Malformed bytes fail the
 * whole payload, while an index that reads well but does not suit the graph or its own invariants
 * is dropped alone.
 */
#include "graph/algorithms/text_index/text_index_payload.hpp"

#include <algorithm>
#include <mutex>

#include "codec/postcard/reader.hpp"
#include "codec/postcard/text_reads.hpp"
#include "codec/postcard/writer.hpp"

namespace tessel::graph::algorithms::text_index {
namespace {

using codec::postcard::Reader;
using codec::postcard::Writer;

// Takes no lock itself; `encode_text_index_payload` holds the index's lock around it.
void write_body(Writer& w, const TextIndexBody& body) {
  w.write_len(body.term_names.size());
  for (const auto& name : body.term_names) {
    // A freed id is written as a bare false, so that the ids after it keep their positions.
    w.write_bool(name != nullptr);
    if (name) w.write_str(*name);
  }
  w.write_len(body.postings.size());
  for (const auto& list : body.postings) {
    w.write_len(list.size());
    for (const Posting& p : list) {
      w.write_varint(p.slot);
      w.write_varint(p.frequency);
    }
  }
  w.write_len(body.free_ids.size());
  // Kept in their own order, since the last one is reused first and a loaded index should hand out
  // the same ids.
  for (const std::uint32_t id : body.free_ids) w.write_varint(id);
  // Documents by slot, so that one index always saves to the same bytes.
  std::vector<std::uint32_t> slots;
  slots.reserve(body.documents.size());
  for (const auto& [slot, document] : body.documents) slots.push_back(slot);
  std::sort(slots.begin(), slots.end());
  w.write_len(slots.size());
  for (const std::uint32_t slot : slots) {
    const IndexedDocument& document = body.documents.at(slot);
    w.write_varint(slot);
    w.write_len(document.terms.size());
    for (const auto& [term, frequency] : document.terms) {
      w.write_varint(term);
      w.write_varint(frequency);
    }
    w.write_varint(document.length);
  }
  w.write_varint(body.total_len);
}

std::expected<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::string> read_pairs(Reader& r) {
  POSTCARD_TEXT_READ(count, r.read_len(2));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    POSTCARD_TEXT_READ(first, r.read_varint32());
    POSTCARD_TEXT_READ(second, r.read_varint32());
    pairs.emplace_back(first, second);
  }
  return pairs;
}

// Takes lists, frequencies and ids as they were saved, without sorting or cross-checking them;
// `validate` has to pass before the body is used.
std::expected<TextIndexBody, std::string> read_body(Reader& r) {
  TextIndexBody body;
  POSTCARD_TEXT_READ(names, r.read_len(1));
  body.term_names.reserve(names);
  for (std::size_t i = 0; i < names; ++i) {
    POSTCARD_TEXT_READ(present, r.read_bool());
    if (!present) {
      // The null name holds the freed id's place, because a term's id is its position in this
      // vector.
      body.term_names.emplace_back();
      continue;
    }
    POSTCARD_TEXT_READ(name, r.read_str());
    body.term_names.push_back(std::make_shared<const std::string>(name));
  }
  POSTCARD_TEXT_READ(lists, r.read_len(1));
  body.postings.reserve(lists);
  for (std::size_t i = 0; i < lists; ++i) {
    POSTCARD_TEXT_READ(pairs, read_pairs(r));
    std::vector<Posting>& list = body.postings.emplace_back();
    list.reserve(pairs.size());
    for (const auto& [slot, frequency] : pairs) list.push_back(Posting{slot, frequency});
  }
  POSTCARD_TEXT_READ(free_count, r.read_len(1));
  body.free_ids.reserve(free_count);
  for (std::size_t i = 0; i < free_count; ++i) {
    POSTCARD_TEXT_READ(id, r.read_varint32());
    body.free_ids.push_back(id);
  }
  POSTCARD_TEXT_READ(document_count, r.read_len(3));
  body.documents.reserve(document_count);
  for (std::size_t i = 0; i < document_count; ++i) {
    POSTCARD_TEXT_READ(slot, r.read_varint32());
    POSTCARD_TEXT_READ(terms, read_pairs(r));
    POSTCARD_TEXT_READ(length, r.read_varint32());
    // A repeated slot is an error here, as the map could keep only one of the two documents and
    // the loss would not show later.
    if (!body.documents.try_emplace(slot, IndexedDocument{std::move(terms), length}).second)
      return std::unexpected("text index document " + std::to_string(slot) + " is saved twice");
  }
  POSTCARD_TEXT_READ(total, r.read_varint64());
  // The saved total is kept and not summed anew, so that `validate` can compare it with the
  // documents' lengths.
  body.total_len = total;
  // A name saved twice keeps its first id here; `validate` then refuses the second, which does not resolve back.
  for (std::uint32_t id = 0; id < body.term_names.size(); ++id) {
    if (body.term_names[id]) body.term_dictionary.try_emplace(*body.term_names[id], id);
  }
  return body;
}

// One document in a slot that is not of the type rejects the whole index. An index without
// documents fits as soon as the type exists.
bool fits_graph(const TextIndexBody& body, std::string_view type, const TextIndexProbe& probe) {
  if (!probe.type_exists(type)) return false;
  return std::all_of(body.documents.begin(), body.documents.end(),
                     [&](const auto& entry) { return probe.slot_of_type(type, entry.first); });
}

}  // namespace

std::vector<std::uint8_t> encode_text_index_payload(const TextIndexMap& indexes, std::string_view magic) {
  std::vector<std::uint8_t> out(magic.begin(), magic.end());
  Writer w(out);
  std::size_t count = 0;
  // Null entries are skipped below, so they must not be counted: 3 entries with 1 null are saved
  // as 2, and a count of 3 would make the decoder read past the last index.
  for (const auto& [key, index] : indexes) count += index != nullptr;
  w.write_len(count);
  for (const auto& [key, index] : indexes) {
    if (index == nullptr) continue;
    // Indexes are locked one at a time, so each is consistent in itself but the payload is no
    // snapshot of them all. `writes_since_build` may still rise meanwhile, as it is counted
    // without this lock.
    std::shared_lock guard(index->lock);
    w.write_str(key.first);
    w.write_str(key.second);
    // Saved apart from the key, whose column is the name the caller used.
    w.write_str(index->text_column);
    write_body(w, index->body);
    w.write_varint(index->skipped);
    w.write_varint(index->auto_refresh_limit);
    w.write_varint(index->built_node_count);
    w.write_varint(index->writes_since_build.load(std::memory_order_relaxed));
    w.write_varint(index->generation.load(std::memory_order_relaxed));
  }
  return out;
}

std::expected<TextIndexMap, std::string> decode_text_index_payload(std::span<const std::uint8_t> bytes,
                                                                   std::string_view magic, const TextIndexProbe& probe) {
  // The length is tested first, because `std::equal` would otherwise read past the end of a short
  // input.
  if (bytes.size() < magic.size() || !std::equal(magic.begin(), magic.end(), bytes.begin()))
    return std::unexpected("text index payload does not start with " + std::string(magic));
  Reader r(bytes.subspan(magic.size()));
  POSTCARD_TEXT_READ(count, r.read_len(8));
  TextIndexMap out;
  for (std::size_t i = 0; i < count; ++i) {
    POSTCARD_TEXT_READ(type, r.read_str());
    POSTCARD_TEXT_READ(column, r.read_str());
    POSTCARD_TEXT_READ(text_column, r.read_str());
    // The body and the numbers after it are read even if the index is then dropped, so that the
    // reader stands at the start of the next one.
    POSTCARD_TEXT_READ(body, read_body(r));
    POSTCARD_TEXT_READ(skipped, r.read_varint64());
    POSTCARD_TEXT_READ(limit, r.read_varint64());
    POSTCARD_TEXT_READ(built, r.read_varint64());
    POSTCARD_TEXT_READ(writes, r.read_varint64());
    POSTCARD_TEXT_READ(generation, r.read_varint64());
    // Of two indexes saved under one key, the first that passes the checks below is kept.
    TextIndexKey key{std::string(type), std::string(column)};
    // An index is a cache of its entities' text: one that does not fit this graph or breaks its own
    // invariants is left out, and the graph answers as if it had never been built.
    if (out.contains(key) || !fits_graph(body, type, probe) || body.validate()) continue;
    // Made as a non-const object although the map holds it as const: `forget_document` casts the
    // const away to change an index in place.
    auto index = std::make_shared<TextIndex>();
    index->text_column = std::string(text_column);
    index->body = std::move(body);
    index->skipped = skipped;
    index->auto_refresh_limit = limit;
    index->built_node_count = built;
    index->writes_since_build.store(writes, std::memory_order_relaxed);
    index->generation.store(generation, std::memory_order_relaxed);
    out.emplace(std::move(key), std::move(index));
  }
  // Leftover bytes mean that the count and the content disagree, so the indexes already read are
  // given up too.
  if (r.remaining() != 0)
    return std::unexpected("text index payload has " + std::to_string(r.remaining()) + " bytes after its last index");
  return out;
}

}  // namespace tessel::graph::algorithms::text_index
