/*
 * Turns the list of segment summaries of a disk graph into a JSON manifest and back, and names and
 * lists the segment directories beside it. Reading runs from the bounded file text through a JSON
 * parse watched by a callback, then summary by summary and field by field, and finally past the
 * text's checksum. Writing refuses bounds that are not finite, builds the text, seals it and
 * replaces the file. Parsing accepts a struct either as an object with named members or as an
 * array in field order, while writing produces the object form alone. The helpers report faults as
 * plain strings; the read and write functions add the path and the error kind.
 */
#include "graph/storage/disk/segment_manifest.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "codec/json/sealed_object.hpp"
#include "dir_listing/directory_listing.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/json_record_fields.hpp"

namespace tessel::graph::storage::disk {
namespace {

using Json = nlohmann::json;

// The order is part of the format: a summary given as an array is read by position, so element i
// is the field at index i here. The case numbers in `parse_field` and the two constants below
// follow the same order, and a reordering has to change them together.
constexpr std::array<std::string_view, 7> kSummaryFields = {"segment_id",         "node_id_lo", "node_id_hi",
                                                            "edge_count",         "conn_types", "node_type_counts",
                                                            "indexed_prop_ranges"};
// The first four fields have to be present in either form. The ones after them may be absent and
// then keep the defaults of `SegmentSummary`.
constexpr std::size_t kRequiredSummaryFields = 4;
constexpr std::size_t kNodeTypeCountsField = 5;
// The summaries sit at this depth of open containers: the top-level object or array, then the list.
constexpr std::size_t kSummaryDepth = 2;
// The deepest a manifest nests: a numeric range inside its variant inside its triple inside a summary's
// range list. Deeper containers are not kept while parsing, so hostile nesting costs no memory.
constexpr std::size_t kMaxDepth = 7;

using json_record_fields::backticked;
using json_record_fields::unsigned_field;

// An integer is accepted too and converted to double. The name serves the error message alone.
std::expected<double, std::string> bound_value(const Json& value, std::string_view name) {
  if (!value.is_number()) return std::unexpected("invalid value for " + backticked(name) + ": expected a number, found " + value.dump());
  return value.get<double>();
}

// The member `name` of an object, or the element `index` of an array; null when absent.
const Json* summary_member(const Json& value, std::string_view name, std::size_t index) {
  // The pointer leads into the parsed document and holds only as long as that does. A member that
  // is present with the value null is still found, so it counts as present and is then refused by
  // the type check of its field.
  if (value.is_object()) {
    const auto found = value.find(std::string(name));
    return found == value.end() ? nullptr : &*found;
  }
  // Callers rule out scalars first: a scalar has size 1, so index 0 would pass this test and the
  // indexing would throw.
  return index < value.size() ? &value[index] : nullptr;
}

// Takes `{"min": 1, "max": 5}` or the pair `[1, 5]`; both give the range from 1 to 5. Further
// members of the object form are ignored, whereas an array of any other length is refused.
std::expected<NumericMinMax, std::string> parse_min_max(const Json& payload) {
  if (!(payload.is_object() || (payload.is_array() && payload.size() == 2))) {
    return std::unexpected(std::string("invalid value for `NumericMinMax`: expected an object or a pair of numbers"));
  }
  NumericMinMax range;
  // Each tuple joins the member's name for the object form, its position for the array form and
  // the place its value goes to, so both forms share one loop.
  for (auto [name, index, target] : {std::tuple{"min", 0u, &range.min}, std::tuple{"max", 1u, &range.max}}) {
    const Json* member = summary_member(payload, name, index);
    if (member == nullptr) return std::unexpected("missing field " + backticked(name));
    auto bound = bound_value(*member, name);
    if (!bound) return std::unexpected(bound.error());
    *target = *bound;
  }
  return range;
}

// A variant without content is a bare string, one with content an object whose single key names
// it. The placeholder is also accepted as `{"StringBloomPlaceholder": null}`; the bare string
// "NumericMinMax" is refused because it brings no bounds.
std::expected<PropRange, std::string> parse_range(const Json& value) {
  constexpr std::string_view expected_variants = ", expected `NumericMinMax` or `StringBloomPlaceholder`";
  if (value.is_string()) {
    const auto name = value.get<std::string>();
    if (name == "StringBloomPlaceholder") return StringBloomPlaceholder{};
    if (name == "NumericMinMax") return std::unexpected(std::string("invalid type: unit variant, expected struct variant `NumericMinMax`"));
    return std::unexpected("unknown variant " + backticked(name) + std::string(expected_variants));
  }
  // Exactly one member is needed, as the code below takes the first one for the variant and would
  // overlook a second.
  if (!value.is_object() || value.size() != 1) {
    return std::unexpected(std::string("invalid type: expected enum PropRange"));
  }
  const auto variant = value.items().begin();
  const auto& name = variant.key();
  const Json& payload = variant.value();
  if (name == "NumericMinMax") return parse_min_max(payload);
  if (name == "StringBloomPlaceholder") {
    if (!payload.is_null()) return std::unexpected(std::string("invalid type: expected unit variant `StringBloomPlaceholder`"));
    return StringBloomPlaceholder{};
  }
  return std::unexpected("unknown variant " + backticked(name) + std::string(expected_variants));
}

// Parses the field at `index` of `kSummaryFields` into the summary. On an error the summary may be
// left half filled, which does no harm because `parse_summary` then returns the error in its
// place.
std::expected<void, std::string> parse_field(SegmentSummary& summary, std::size_t index, const Json& value) {
  const auto name = kSummaryFields[index];
  // Passes a parse error on, or puts the value into its field, so that the four scalar cases
  // differ only in width and target.
  auto store = [](auto parsed, auto& target) -> std::expected<void, std::string> {
    if (!parsed) return std::unexpected(parsed.error());
    target = *parsed;
    return {};
  };
  switch (index) {
    case 0: return store(unsigned_field<std::uint32_t>(value, name), summary.segment_id);
    case 1: return store(unsigned_field<std::uint32_t>(value, name), summary.node_id_lo);
    case 2: return store(unsigned_field<std::uint32_t>(value, name), summary.node_id_hi);
    case 3: return store(unsigned_field<std::uint64_t>(value, name), summary.edge_count);
    case 4:
      if (!value.is_array()) return std::unexpected("invalid value for " + backticked(name) + ": expected a sequence");
      for (const auto& element : value) {
        auto type = unsigned_field<std::uint64_t>(element, name);
        if (!type) return std::unexpected(type.error());
        summary.conn_types.insert(*type);
      }
      return {};
    case 5:
      if (!value.is_object()) return std::unexpected("invalid value for " + backticked(name) + ": expected a map");
      // JSON keys are text, so the node type is read back from decimal digits. Two spellings of
      // one number meet in the same entry: with `{"07": 1, "7": 2}` the keys come in sorted order,
      // "07" first, and type 7 ends with the count 2.
      for (const auto& [key, count] : value.items()) {
        std::uint64_t type = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), type);
        // `from_chars` stops at the first character that is no digit, so "12x" would pass as 12
        // without the comparison of `end`. A number beyond 64 bits, such as 18446744073709551616,
        // sets the error instead.
        if (key.empty() || error != std::errc{} || end != key.data() + key.size()) {
          return std::unexpected("invalid value for " + backticked(name) + ": key \"" + key +
                                 "\" is not an unsigned integer of 64 bits");
        }
        auto parsed = unsigned_field<std::uint32_t>(count, name);
        if (!parsed) return std::unexpected(parsed.error());
        summary.node_type_counts[type] = *parsed;
      }
      return {};
    // Index 6, the property ranges: each element is a triple of node type, property and range, and
    // the order of the triples is kept.
    default:
      if (!value.is_array()) return std::unexpected("invalid value for " + backticked(name) + ": expected a sequence");
      for (const auto& element : value) {
        if (!element.is_array() || element.size() != 3) {
          return std::unexpected("invalid value for " + backticked(name) + ": expected a tuple of 3 elements");
        }
        IndexedPropRange entry;
        auto node_type = unsigned_field<std::uint64_t>(element[0], name);
        if (!node_type) return std::unexpected(node_type.error());
        auto property = unsigned_field<std::uint64_t>(element[1], name);
        if (!property) return std::unexpected(property.error());
        auto range = parse_range(element[2]);
        if (!range) return std::unexpected(range.error());
        summary.indexed_prop_ranges.push_back({*node_type, *property, *range});
      }
      return {};
  }
}

constexpr std::string_view kFileChecksumsField = "file_checksums";

// Reads the map from file name to length and CRC-32. An empty map gives the same result as an
// absent field, and the writer leaves the field out in that case.
std::expected<std::map<std::string, mapped::FileChecksum, std::less<>>, std::string> parse_file_checksums(const Json& value) {
  const auto name = kFileChecksumsField;
  if (!value.is_object()) return std::unexpected("invalid value for " + backticked(name) + ": expected a map");
  std::map<std::string, mapped::FileChecksum, std::less<>> out;
  for (const auto& [file, entry] : value.items()) {
    if (!entry.is_object()) return std::unexpected("invalid value for " + backticked(name) + ": expected struct FileChecksum");
    mapped::FileChecksum checksum;
    // The entry is known to be an object here, so the lookup goes by name and the positions 0 and
    // 1 play no part.
    const Json* len = summary_member(entry, "len", 0);
    const Json* crc = summary_member(entry, "crc32", 1);
    if (len == nullptr) return std::unexpected(std::string("missing field `len`"));
    if (crc == nullptr) return std::unexpected(std::string("missing field `crc32`"));
    auto parsed_len = unsigned_field<std::uint64_t>(*len, "len");
    if (!parsed_len) return std::unexpected(parsed_len.error());
    auto parsed_crc = unsigned_field<std::uint32_t>(*crc, "crc32");
    if (!parsed_crc) return std::unexpected(parsed_crc.error());
    out.emplace(file, mapped::FileChecksum{*parsed_len, *parsed_crc});
  }
  return out;
}

// Builds one summary from either form. Members with unknown names are ignored in the object form,
// while an array has to hold 4 to 7 elements, since a surplus element has no field to belong to.
std::expected<SegmentSummary, std::string> parse_summary(const Json& value) {
  SegmentSummary summary;
  if (value.is_array() && (value.size() < kRequiredSummaryFields || value.size() > kSummaryFields.size())) {
    return std::unexpected("invalid length " + std::to_string(value.size()) +
                           ", expected struct SegmentSummary with 4 to 7 elements");
  }
  if (!value.is_object() && !value.is_array()) return std::unexpected(std::string("invalid type: expected struct SegmentSummary"));
  // Name and position go to the lookup together, which uses the one that fits the form. An array
  // of 5 elements thus fills the fields up to `conn_types` and leaves the last two at their
  // defaults.
  for (std::size_t i = 0; i < kSummaryFields.size(); ++i) {
    const Json* member = summary_member(value, kSummaryFields[i], i);
    if (member == nullptr) {
      if (i < kRequiredSummaryFields) return std::unexpected("missing field " + backticked(kSummaryFields[i]));
      continue;
    }
    if (auto parsed = parse_field(summary, i, *member); !parsed) return std::unexpected(parsed.error());
  }
  // Only the object form can carry checksums: the positional form ends with the seventh field.
  if (const Json* checksums = value.is_object() ? summary_member(value, kFileChecksumsField, 0) : nullptr) {
    auto parsed = parse_file_checksums(*checksums);
    if (!parsed) return std::unexpected(parsed.error());
    summary.file_checksums = std::move(*parsed);
  }
  return summary;
}

// One open container while parsing: the keys of an object seen so far, the elements of an array.
struct OpenContainer {
  bool object = false;
  bool repeats_allowed = false;  // a node-type count map, where a later key replaces an earlier one
  std::set<std::string> keys;
  // The key whose value is being parsed; it tells a container that opens next which field it
  // belongs to.
  std::string last_key;
  // Counts finished elements only, so while an element is being parsed this is its index.
  std::size_t elements = 0;
};

// What the callback learns during the parse and the finished document no longer shows: a repeated
// key, of which the document keeps just one value, and a container that was discarded for its
// depth.
struct ParseWatch {
  std::vector<OpenContainer> open;
  std::optional<std::string> duplicate;
  bool too_deep = false;
};

// The callback holds a reference to `watch`, which therefore has to outlive the parse. It raises
// no error itself; it notes what it finds, and `segment_manifest_parse` refuses the text
// afterwards.
Json::parser_callback_t watch_parse(ParseWatch& watch) {
  return [&watch](int, Json::parse_event_t event, Json& parsed) {
    auto& open = watch.open;
    auto& duplicate = watch.duplicate;
    using Event = Json::parse_event_t;
    auto element_done = [&open] {
      if (!open.empty() && !open.back().object) ++open.back().elements;
    };
    switch (event) {
      case Event::object_start:
      case Event::array_start: {
        OpenContainer container;
        container.object = event == Event::object_start;
        // Before the push, three open containers (top level, list, summary) mean that the new
        // object is the direct value of a summary's field. A change of the nesting has to change
        // `kSummaryDepth` with it.
        if (container.object && open.size() == kSummaryDepth + 1) {
          const auto& summary = open.back();
          // An object summary is asked for its latest key, an array summary for its position: in
          // `[0, 0, 9, 4, [1], {"3": 2}]` five elements are finished when the brace opens, which
          // is the index of the node-type counts.
          container.repeats_allowed = summary.object ? summary.last_key == kSummaryFields[kNodeTypeCountsField]
                                                     : summary.elements == kNodeTypeCountsField;
        }
        open.push_back(std::move(container));
        if (open.size() > kMaxDepth) {
          watch.too_deep = true;
          return false;  // the container is parsed but not kept
        }
        break;
      }
      case Event::object_end:
      case Event::array_end:
        // The pop comes first, so that the finished container is counted as an element of its
        // parent and not of itself.
        if (!open.empty()) open.pop_back();
        element_done();
        break;
      case Event::key:
        if (!open.empty()) {
          auto key = parsed.get<std::string>();
          // Where repeats are allowed the key is not even recorded. Elsewhere the first repeated
          // key is kept for the message and later ones do not replace it; unknown fields are
          // covered as well.
          if (!open.back().repeats_allowed && !open.back().keys.insert(key).second && !duplicate) duplicate = key;
          open.back().last_key = std::move(key);
        }
        break;
      case Event::value:
        element_done();
        break;
    }
    return true;
  };
}

// JSON has no notation for infinity or NaN, and the library would write null, which `bound_value`
// refuses on the next read. Such a manifest is therefore stopped before it is written. The string
// returned on success is empty and carries nothing.
std::expected<std::string, std::string> check_finite(const std::vector<SegmentSummary>& segments) {
  for (const auto& summary : segments) {
    for (const auto& entry : summary.indexed_prop_ranges) {
      const auto* range = std::get_if<NumericMinMax>(&entry.range);
      if (range != nullptr && !(std::isfinite(range->min) && std::isfinite(range->max))) {
        return std::unexpected("segment " + std::to_string(summary.segment_id) + " records a range of property " +
                               std::to_string(entry.property) + " whose bound is not finite");
      }
    }
  }
  return std::string();
}

// Accepts the prefix followed by decimal digits, with one optional '+' before them. Leading zeros
// do not matter, so "007", "7" and "+7" all give 7; a bare prefix, any other character or a number
// beyond 32 bits gives false.
bool segment_number(std::string_view name, std::uint32_t& number) {
  if (!name.starts_with(kSegmentDirPrefix)) return false;
  auto digits = name.substr(kSegmentDirPrefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc{} && end == digits.data() + digits.size();
}

}  // namespace

// Checks in a fixed order: JSON syntax, nesting depth, repeated keys, then the content. The first
// fault found refuses the whole text, and no partial list is returned.
std::expected<std::vector<SegmentSummary>, std::string> segment_manifest_parse(std::string_view text) {
  ParseWatch watch;
  Json document;
  try {
    document = Json::parse(text.begin(), text.end(), watch_parse(watch));
  } catch (const Json::exception& failure) {
    return std::unexpected(std::string(failure.what()));
  }
  // Has to come before any look at the document, because the containers that were too deep are
  // missing from it and would show up as misleading errors about fields.
  if (watch.too_deep) return std::unexpected("containers nest deeper than " + std::to_string(kMaxDepth) + " levels");
  if (watch.duplicate) return std::unexpected("duplicate field " + backticked(*watch.duplicate));
  const Json* list = nullptr;
  // Only `segments` is looked up, so other members at the top level do not disturb the parse. The
  // array form is a struct of one field: `[[]]` is a manifest with no segments.
  if (document.is_object()) {
    list = summary_member(document, "segments", 0);
    if (list == nullptr) return std::unexpected(std::string("missing field `segments`"));
  } else if (document.is_array()) {
    if (document.size() != 1) {
      return std::unexpected("invalid length " + std::to_string(document.size()) +
                             ", expected struct SegmentManifest with 1 element");
    }
    list = &document[0];
  } else {
    return std::unexpected(std::string("invalid type: expected struct SegmentManifest"));
  }
  if (!list->is_array()) return std::unexpected(std::string("invalid value for `segments`: expected a sequence"));
  std::vector<SegmentSummary> segments;
  segments.reserve(list->size());
  for (const auto& element : *list) {
    auto summary = parse_summary(element);
    if (!summary) return std::unexpected(summary.error());
    segments.push_back(std::move(*summary));
  }
  return segments;
}

// Uses `ordered_json` so that members come out in the order they are set here, the one of
// `kSummaryFields`, and not sorted by name.
std::expected<std::string, std::string> segment_manifest_text(const std::vector<SegmentSummary>& segments) {
  if (auto finite = check_finite(segments); !finite) return std::unexpected(finite.error());
  auto list = nlohmann::ordered_json::array();
  for (const auto& summary : segments) {
    nlohmann::ordered_json entry;
    entry["segment_id"] = summary.segment_id;
    entry["node_id_lo"] = summary.node_id_lo;
    entry["node_id_hi"] = summary.node_id_hi;
    entry["edge_count"] = summary.edge_count;
    // Set before the loop so that an empty set is written as `[]`; the same goes for the empty map
    // and the empty range list below.
    entry["conn_types"] = nlohmann::ordered_json::array();
    for (const auto type : summary.conn_types) entry["conn_types"].push_back(type);
    entry["node_type_counts"] = nlohmann::ordered_json::object();
    for (const auto& [type, count] : summary.node_type_counts) entry["node_type_counts"][std::to_string(type)] = count;
    entry["indexed_prop_ranges"] = nlohmann::ordered_json::array();
    for (const auto& range : summary.indexed_prop_ranges) {
      // Starts as the bare variant name and is replaced by an object only when there are bounds,
      // matching the two forms `parse_range` reads.
      nlohmann::ordered_json value = "StringBloomPlaceholder";
      if (const auto* bounds = std::get_if<NumericMinMax>(&range.range)) {
        value = nlohmann::ordered_json::object();
        value["NumericMinMax"]["min"] = bounds->min;
        value["NumericMinMax"]["max"] = bounds->max;
      }
      entry["indexed_prop_ranges"].push_back({range.node_type, range.property, value});
    }
    if (!summary.file_checksums.empty()) {
      auto checksums = nlohmann::ordered_json::object();
      for (const auto& [file, checksum] : summary.file_checksums) {
        checksums[file]["len"] = checksum.len;
        checksums[file]["crc32"] = checksum.crc32;
      }
      entry[std::string(kFileChecksumsField)] = std::move(checksums);
    }
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json manifest;
  manifest["segments"] = std::move(list);
  return manifest.dump(2);
}

// The text is built completely before the file is touched, so a range that cannot be written ends
// in an invalid-input error and leaves an existing manifest as it was.
std::expected<void, IoError> write_segment_manifest(const std::vector<SegmentSummary>& segments,
                                                    const std::filesystem::path& graph_dir) {
  const auto path = graph_dir / kSegmentManifestFileName;
  auto text = segment_manifest_text(segments);
  if (!text) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidInput, "cannot write '" + path.string() + "': " + text.error()));
  }
  if (auto written = replace_file_through_sibling(path, codec::json::seal_json_object(*text, codec::json::SealLayout::Pretty));
      !written) {
    return std::unexpected(mapped::io_error_with_context("writing", path, written.error()));
  }
  return {};
}

std::expected<std::vector<SegmentSummary>, IoError> read_segment_manifest(const std::filesystem::path& graph_dir) {
  const auto path = graph_dir / kSegmentManifestFileName;
  struct stat info {};
  // A graph directory without a manifest reads as having no segments, not as an error.
  if (::stat(path.c_str(), &info) != 0) return std::vector<SegmentSummary>{};
  auto text = read_bounded_file(path, kSegmentManifestFileLimit,
                                "'" + path.string() + "' exceeds " + std::to_string(kSegmentManifestFileLimit) + " bytes");
  if (!text) return std::unexpected(mapped::io_error_with_context("reading", path, text.error()));
  auto segments = segment_manifest_parse(*text);
  if (!segments) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData, "invalid segment manifest '" + path.string() + "': " + segments.error()));
  }
  // After the parse, so that a cut or malformed text is refused as such; the checksum then refuses a change
  // that still parses (a digit of a count, a checksum's own digits).
  if (codec::json::json_object_seal(*text) == codec::json::SealState::Broken) {
    return std::unexpected(mapped::io_error(IoErrorKind::InvalidData,
                                            "invalid segment manifest '" + path.string() + "': the text does not match its checksum"));
  }
  return std::move(*segments);
}

// Pads to at least three digits and never cuts: 7 gives "007" and 1234 gives "1234" after the
// prefix. `segment_number` reads both back.
std::string segment_dir_name(std::uint32_t number) {
  auto digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return std::string(kSegmentDirPrefix) + digits;
}

// Lists the directories whose names `segment_number` accepts, ascending by number; plain files
// with such names are passed over. The manifest is not consulted, so a directory found here need
// not have a summary.
std::vector<SegmentDir> list_segment_dirs(const std::filesystem::path& directory) {
  std::vector<SegmentDir> found;
  (void)vantrel::dir_listing::for_each_entry(directory, [&](const vantrel::dir_listing::ListedEntry& entry) {
    std::uint32_t number = 0;
    if (!segment_number(entry.name, number) || entry.kind != vantrel::dir_listing::EntryKind::directory) return;
    found.push_back({number, directory / entry.name});
  });
  // Sorting by number matters once names outgrow the padding: as text, "1000" would come before
  // "999". Names with the same number, such as "007" and "7", stay in the order of the listing.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return found;
}

}  // namespace tessel::graph::storage::disk
