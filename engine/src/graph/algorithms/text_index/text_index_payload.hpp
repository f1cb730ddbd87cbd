#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/algorithms/text_index/text_index.hpp"

// The saved form of a graph's text indexes, one payload per map (node indexes, relationship indexes), as
// the optional sections of a saved graph carry them. Each index travels with its key, its body (term
// names, postings, free ids, documents, total length) and what its build recorded; the term dictionary is
// not saved but rebuilt from the names.
namespace tessel::graph::algorithms::text_index {

inline constexpr std::string_view kNodeTextIndexMagic = "TSLTIDX1";
inline constexpr std::string_view kRelationshipTextIndexMagic = "TSLRTIDX";

// The indexes in key order; each is read under its lock.
std::vector<std::uint8_t> encode_text_index_payload(const TextIndexMap& indexes, std::string_view magic);

// What a loader asks of a saved index before installing it: whether the type exists, and whether a
// document slot is a live entity of that type (slots mean something only against the graph they were
// saved with).
struct TextIndexProbe {
  std::function<bool(std::string_view type)> type_exists;
  std::function<bool(std::string_view type, std::uint32_t slot)> slot_of_type;
};

// The indexes of a payload that pass the probe and `TextIndexBody::validate`; an index that fails either
// is left out and the others load. Damaged bytes (a wrong magic, a count beyond the input, trailing bytes)
// refuse the whole payload with the reader's text.
std::expected<TextIndexMap, std::string> decode_text_index_payload(std::span<const std::uint8_t> bytes,
                                                                   std::string_view magic, const TextIndexProbe& probe);

}  // namespace tessel::graph::algorithms::text_index
