/*
 * Parses the selector maps of a change query and applies them to log entries. Each map becomes one
 * `CdcSelector` whose set fields must all hold, and an entry is read when at least one selector
 * matches. Parsing stops at the first bad key or value and returns its message, so an unusable
 * constraint is refused and not ignored. An unset field or empty list in a selector means no
 * constraint, which is why empty maps and empty lists are refused while parsing.
 */
#include "graph/cdc/cdc_selector.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"

namespace tessel::graph::cdc {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::string_view kPrefix = "db.cdc.query: ";
// Serves only the message for unknown keys; `parse_entry` has its own branch for each key, so a
// new key has to be added in both places.
constexpr std::array<std::string_view, 11> kKeys{"elementType", "operation", "nodeType", "relationshipType",
                                                 "srcType",     "tgtType",   "nodeId",   "srcId",
                                                 "tgtId",       "labels",    "changesTo"};

std::string must_be_string(std::string_view key, const Value& value) {
  return std::string(kPrefix) + "selector key '" + std::string(key) + "' must be a string, got " +
         datatypes::value_debug(value) + ".";
}

std::expected<std::string, std::string> string_value(std::string_view key, const Value& value) {
  if (!value.is(ValueKind::String)) return std::unexpected(must_be_string(key, value));
  return value.as_string();
}

std::expected<std::vector<std::string>, std::string> string_list(std::string_view key, const Value& value) {
  if (!value.is(ValueKind::List))
    return std::unexpected(std::string(kPrefix) + "selector key '" + std::string(key) +
                           "' must be a list of strings, got " + datatypes::value_debug(value) + ".");
  // An empty vector in the selector stands for an absent key, so an empty list would be
  // indistinguishable from no constraint.
  if (value.as_list().empty())
    return std::unexpected(std::string(kPrefix) + "selector key '" + std::string(key) +
                           "' was given an empty list, which constrains nothing. Drop the key instead.");
  std::vector<std::string> out;
  for (const Value& element : value.as_list()) {
    // One element of another kind refuses the whole list; the message shows that element, not the
    // list.
    if (!element.is(ValueKind::String)) return std::unexpected(must_be_string(key, element));
    out.push_back(element.as_string());
  }
  return out;
}

std::expected<Value, std::string> single_id(std::string_view key, const Value& value) {
  // An id may be of any other kind, such as a string or an integer, and is kept as given because
  // matching compares kinds too.
  if (value.is_null() || value.is(ValueKind::List) || value.is(ValueKind::Map))
    return std::unexpected(std::string(kPrefix) + "selector key '" + std::string(key) +
                           "' must be a single id value, got " + datatypes::value_debug(value) + ".");
  return value;
}

std::string accepted_keys() {
  std::string out;
  for (const std::string_view key : kKeys) out += (out.empty() ? "" : ", ") + std::string(key);
  return out;
}

// Assigns the parsed value, or answers the parse's message.
template <typename T, typename Parsed>
std::optional<std::string> assign(T& slot, Parsed parsed) {
  // The sense is reversed from `std::expected`: a returned string is the failure, and
  // `std::nullopt` means the slot was set. The slot is left as it was on failure.
  if (!parsed) return std::move(parsed.error());
  slot = std::move(*parsed);
  return std::nullopt;
}

// Sets the one field that `key` names, or returns the message to show. Keys and the words for
// elementType and operation are compared exactly, so 'Node' is refused.
std::optional<std::string> parse_entry(CdcSelector& selector, const std::string& key, const Value& value) {
  if (key == "elementType") {
    auto text = string_value(key, value);
    if (!text) return std::move(text.error());
    if (*text == "node") selector.element = CdcElementKind::Node;
    else if (*text == "relationship") selector.element = CdcElementKind::Relationship;
    else
      return std::string(kPrefix) + "'elementType' must be 'node' or 'relationship', got '" + *text +
             "'. These are the values the elementType column reports.";
    return std::nullopt;
  }
  if (key == "operation") {
    auto text = string_value(key, value);
    if (!text) return std::move(text.error());
    if (*text == "create") selector.operation = CdcOperation::Create;
    else if (*text == "update") selector.operation = CdcOperation::Update;
    else if (*text == "delete") selector.operation = CdcOperation::Delete;
    else
      return std::string(kPrefix) + "'operation' must be 'create', 'update' or 'delete', got '" + *text +
             "'. These are the values the operation column reports \u2014 Tessel does not use Neo4j's "
             "single-letter 'c'/'u'/'d' spelling on either side.";
    return std::nullopt;
  }
  if (key == "nodeType") return assign(selector.node_type, string_value(key, value));
  if (key == "relationshipType") return assign(selector.relationship_type, string_value(key, value));
  if (key == "srcType") return assign(selector.src_type, string_value(key, value));
  if (key == "tgtType") return assign(selector.tgt_type, string_value(key, value));
  if (key == "nodeId") return assign(selector.node_id, single_id(key, value));
  if (key == "srcId") return assign(selector.src_id, single_id(key, value));
  if (key == "tgtId") return assign(selector.tgt_id, single_id(key, value));
  if (key == "labels") return assign(selector.labels, string_list(key, value));
  if (key == "changesTo") return assign(selector.changes_to, string_list(key, value));
  return std::string(kPrefix) + "unknown selector key '" + key + "'. Accepted: " + accepted_keys() + ".";
}

// Same kind and same contents: an integer id never equals a float or a string.
bool same_value(const Value& a, const Value& b) { return a.kind() == b.kind() && a == b; }

// A missing image and a missing property both give null, which lets the caller treat them alike.
// The pointer is into `properties` and is valid only as long as that list.
const Value* property(const CdcProperties* properties, std::string_view name) {
  if (properties == nullptr) return nullptr;
  for (const auto& [key, value] : *properties)
    if (key == name) return &value;
  return nullptr;
}

bool relationship_matches(const CdcSelector& s, const CdcRelationshipChange& r) {
  // Constraints that only a node can satisfy exclude every relationship. A selector with both
  // nodeType and relationshipType therefore matches nothing, as `node_matches` rejects the reverse
  // case.
  if (s.element == CdcElementKind::Node || s.node_type || s.node_id || !s.labels.empty()) return false;
  if (s.relationship_type && *s.relationship_type != r.relationship_type) return false;
  if (s.src_type && *s.src_type != r.src_type) return false;
  if (s.tgt_type && *s.tgt_type != r.tgt_type) return false;
  // Ids compare by kind as well, so a selector id of the string '1' does not match the integer 1.
  if (s.src_id && !same_value(*s.src_id, r.src_id)) return false;
  if (s.tgt_id && !same_value(*s.tgt_id, r.tgt_id)) return false;
  return cdc_changes_to_matches(s.changes_to, r.before ? &r.before->properties : nullptr,
                                r.after ? &r.after->properties : nullptr);
}

bool node_matches(const CdcSelector& s, const CdcNodeChange& n) {
  if (s.element == CdcElementKind::Relationship || s.relationship_type || s.src_type || s.tgt_type || s.src_id ||
      s.tgt_id)
    return false;
  if (s.node_type && *s.node_type != n.node_type) return false;
  if (s.node_id && !same_value(*s.node_id, n.node_id)) return false;
  if (!s.labels.empty()) {
    // Labels are tested on the state after the change, and on the state before it for a delete. A
    // delete recorded without a before-image has no labels to test and does not match.
    const CdcNodeImage* image = n.after ? &*n.after : (n.before ? &*n.before : nullptr);
    if (image == nullptr) return false;
    // Every requested label must be present. The image holds secondary labels only, so the node's
    // type is selected with nodeType instead.
    for (const std::string& label : s.labels)
      if (std::find(image->labels.begin(), image->labels.end(), label) == image->labels.end()) return false;
  }
  return cdc_changes_to_matches(s.changes_to, n.before ? &n.before->properties : nullptr,
                                n.after ? &n.after->properties : nullptr);
}

}  // namespace

std::expected<CdcSelector, std::string> cdc_parse_selector_map(const Value& value) {
  if (!value.is(ValueKind::Map))
    return std::unexpected(std::string(kPrefix) + "every entry in 'selectors' must be a map of constraints, got " +
                           datatypes::value_debug(value) + ".");
  if (value.as_map().empty())
    return std::unexpected(
        std::string(kPrefix) +
        "an empty selector map constrains nothing, so it would match every change while looking like a filter "
        "\u2014 which is what a selector built from an empty set of conditions produces. Omit 'selectors' "
        "entirely to read everything.");
  CdcSelector selector;
  // The first entry refused ends the parse, and the partly filled selector is dropped.
  for (const auto& [key, entry] : value.as_map())
    if (auto refused = parse_entry(selector, key, entry)) return std::unexpected(std::move(*refused));
  return selector;
}

std::expected<std::vector<CdcSelector>, std::string> cdc_parse_selectors(const Value& value) {
  if (!value.is(ValueKind::List))
    return std::unexpected(
        std::string(kPrefix) + "'selectors' must be a list of maps, got " + datatypes::value_debug(value) +
        ". Each map is one filter and an event matches if *any* of them matches it, so [{operation: 'delete'}, "
        "{nodeType: 'Person'}] reads every delete plus every change to a Person.");
  // An empty list is accepted and gives no selectors, which `cdc_read_events` takes as no filter
  // at all.
  std::vector<CdcSelector> selectors;
  for (const Value& element : value.as_list()) {
    auto selector = cdc_parse_selector_map(element);
    if (!selector) return std::unexpected(std::move(selector.error()));
    selectors.push_back(std::move(*selector));
  }
  return selectors;
}

// Holds when at least one of the names differs between the two sides; the names are alternatives,
// not joint conditions.
bool cdc_changes_to_matches(const std::vector<std::string>& names, const CdcProperties* before,
                            const CdcProperties* after) {
  if (names.empty()) return true;
  for (const std::string& name : names) {
    const Value* old_value = property(before, name);
    const Value* new_value = property(after, name);
    // Present on one side only counts as a change, so a create matches for each named property it
    // sets. Whenever `before` is null, a named property present afterwards is enough.
    if ((old_value == nullptr) != (new_value == nullptr)) return true;
    // The test above leaves both pointers set or both null, so the new value can be dereferenced
    // here. A change of kind alone, such as 1 to 1.0, counts as a change.
    if (old_value != nullptr && !same_value(*old_value, *new_value)) return true;
  }
  return false;
}

bool cdc_selector_matches(const CdcSelector& selector, const CdcEntry& entry) {
  if (selector.operation && *selector.operation != entry.event.operation) return false;
  if (const CdcNodeChange* node = entry.event.node()) return node_matches(selector, *node);
  // The element is one of two alternatives, so when it is not a node the relationship pointer
  // cannot be null.
  return relationship_matches(selector, *entry.event.relationship());
}

std::optional<std::vector<CdcEntry>> cdc_read_events(const dir_graph::DirGraph& graph, std::uint64_t from,
                                                     std::optional<std::uint64_t> limit,
                                                     const std::vector<CdcSelector>& selectors) {
  // No log gives `std::nullopt`, which callers can tell from an empty vector, meaning a log with
  // nothing to report.
  if (dir_graph::graph_cdc_log(graph) == nullptr) return std::nullopt;
  if (selectors.empty()) return dir_graph::graph_cdc_log(graph)->read(from, limit, nullptr);
  // The lambda borrows `selectors` and runs only during this call, under the log's mutex. Since
  // filtering happens inside `read`, the limit counts matching entries: a limit of 10 can scan far
  // more than 10.
  return dir_graph::graph_cdc_log(graph)->read(from, limit, [&](const CdcEntry& entry) {
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const CdcSelector& selector) { return cdc_selector_matches(selector, entry); });
  });
}

}  // namespace tessel::graph::cdc
