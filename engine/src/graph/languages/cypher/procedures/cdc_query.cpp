/*
 * Reads recorded changes back as rows, starting after the position a cursor names. The call takes
 * one status snapshot, checks the arguments against it, decodes the cursor, reads the matching
 * entries and turns each into a row. The same snapshot supplies the epoch and log identity for the
 * cursors in those rows, so they match the log the request was checked against. Most of the code
 * is about refusing a cursor with the precise reason: malformed, from another log, ahead of this
 * one, or older than what is retained.
 */
#include "graph/languages/cypher/procedures/cdc_query.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "datatypes/value_text.hpp"
#include "graph/cdc/cdc_selector.hpp"
#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/languages/cypher/procedures/cdc_procedures.hpp"

namespace tessel::graph::languages::cypher::procedures {

using cdc::CdcEntry;
using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::array<std::string_view, 3> kQueryKeys{"from", "selectors", "maxRows"};

// Accepts either letter case and a '+' in first place, which `hex_value` skips. An empty field
// passes, so the length has to be settled by the caller; `parse_cdc_cursor` passes fields of 16
// characters.
bool is_hex_field(std::string_view field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (i == 0 && c == '+') continue;
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Expects a field that `is_hex_field` accepted, since other characters would produce meaningless
// digits. Sixteen hex digits are exactly 64 bits, so the sum cannot overflow.
std::uint64_t hex_value(std::string_view field) {
  std::uint64_t n = 0;
  for (const char c : field) {
    if (c == '+') continue;
    // ASCII digits sort below the letters, and setting bit 0x20 lowers a letter: 'F' becomes 'f',
    // which gives 15, so "1F" ends as 1 * 16 + 15 = 31.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    n = n * 16 + static_cast<std::uint64_t>(digit);
  }
  return n;
}

// Explains a cursor from another log, and uses the record left by the last save, if there is one,
// to say how much the consumer missed.
std::string epoch_mismatch_message(std::uint64_t cursor_epoch, std::uint64_t log_epoch, std::uint64_t seq,
                                   const std::optional<dir_graph::CdcHandoff>& handoff) {
  // Equal numbers of two logs: only the identity told them apart, which the text must say.
  const std::string_view other = cursor_epoch == log_epoch ? " of another log" : "";
  std::string text = "db.cdc.query: this cursor belongs to change-stream epoch " + std::to_string(cursor_epoch) +
                     std::string(other) + ", and this graph is serving epoch " + std::to_string(log_epoch) +
                     ". The log is in-process runtime state, so a new epoch means a different log: capture was "
                     "restarted, the graph was loaded from a file, or this is an independent copy.";
  // A record of some other epoch says nothing about this cursor, so the text stops at the general
  // advice.
  if (!handoff || handoff->epoch != cursor_epoch)
    return text + " Resync with db.cdc.earliest() \u2014 the changes the old cursor addressed are not in this log.";
  const std::uint64_t last = handoff->last_seq;
  text += " That epoch ended at change " + std::to_string(last) + ", recorded when this graph was last saved.";
  // With a last change of 120, a cursor at 117 missed 3 changes and one at 120 missed none. A
  // cursor beyond the last saved change gets neither sentence, as the record does not cover it.
  if (seq < last) {
    const std::uint64_t missed = last - seq;
    text += " You had consumed up to change " + std::to_string(seq) + ", so " + std::to_string(missed) +
            (missed == 1 ? " change" : " changes") +
            " published before the save were never delivered \u2014 and are not recoverable, because the log is "
            "not persisted.";
  } else if (seq == last) {
    text += " You were caught up at that point, so nothing published before the save was missed.";
  }
  return text + " Resync with db.cdc.earliest() to read what this log holds, or db.cdc.current() to take only "
                "what happens next.";
}

// Missing and null give an empty optional, which is handed to the read as it is. Zero and negative
// Int64 values are refused before the cast to unsigned.
executor::Outcome<std::optional<std::uint64_t>> max_rows_argument(const ProcedureArgs& args) {
  const Value* value = argument(args, "maxRows");
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
  if (value->is(ValueKind::UniqueId)) return std::optional<std::uint64_t>(value->as_unique_id());
  if (value->is(ValueKind::Int64) && value->as_int64() > 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->as_int64()));
  return executor::fail("db.cdc.query: 'maxRows' must be a positive integer number of rows, got " +
                        datatypes::value_debug(*value) + ".");
}

Value text_value(std::string_view text) { return Value::string(std::string(text)); }

executor::ResultRow event_row(const CdcEntry& entry, const cdc::CdcStatus& log, const std::vector<YieldItem>& items) {
  executor::ResultRow row;
  const cdc::CdcEvent& event = entry.event;
  const bool deleted = event.operation == cdc::CdcOperation::Delete;
  // Only the variables of the event's own kind are filled below; those of the other kind keep
  // their default value and are still bound, so node and relationship rows share one set of
  // columns.
  Value node_type, node_id, relationship_type, src_type, src_id, tgt_type, tgt_id;
  datatypes::PropMap::Entries state;
  if (const cdc::CdcNodeChange* node = event.node()) {
    node_type = text_value(node->node_type);
    node_id = node->node_id;
    // A deleted element has no state afterwards, so "after" is set to null without looking at the
    // image. The entries must be added in key order, "after" then "before", because the map is
    // built by `from_sorted_entries`.
    state.emplace_back("after", deleted ? Value::null() : cdc::cdc_node_image_value(node->after, Value::null()));
    state.emplace_back("before", cdc::cdc_node_image_value(node->before, Value::null()));
  } else {
    // An event that is not a node change is taken to be a relationship change, hence the
    // dereference without a test.
    const cdc::CdcRelationshipChange& rel = *event.relationship();
    relationship_type = text_value(rel.relationship_type);
    src_type = text_value(rel.src_type);
    src_id = rel.src_id;
    tgt_type = text_value(rel.tgt_type);
    tgt_id = rel.tgt_id;
    state.emplace_back("after", deleted ? Value::null() : cdc::cdc_relationship_image_value(rel.after, Value::null()));
    state.emplace_back("before", cdc::cdc_relationship_image_value(rel.before, Value::null()));
  }
  // The id is a cursor at this entry's own sequence number, so a consumer can pass the last row's
  // id back as `from` and continue with the next change.
  bind_yielded(row, items, "id", text_value(format_cdc_cursor(log.epoch, entry.seq, log.log_id)));
  bind_yielded(row, items, "seq", Value::int64(static_cast<std::int64_t>(entry.seq)));
  bind_yielded(row, items, "operation", text_value(cdc::cdc_operation_name(event.operation)));
  bind_yielded(row, items, "elementType", text_value(event.element_type()));
  bind_yielded(row, items, "nodeType", node_type);
  bind_yielded(row, items, "nodeId", node_id);
  bind_yielded(row, items, "relationshipType", relationship_type);
  bind_yielded(row, items, "srcType", src_type);
  bind_yielded(row, items, "srcId", src_id);
  bind_yielded(row, items, "tgtType", tgt_type);
  bind_yielded(row, items, "tgtId", tgt_id);
  bind_yielded(row, items, "state", Value::map(datatypes::PropMap::from_sorted_entries(std::move(state))));
  return row;
}

}  // namespace

// Returns the sequence number of the last change consumed, not the next one to read. The checks
// run from shape to log to range, because a sequence number can only be compared with this log's
// limits once the cursor is known to belong to it.
std::expected<std::uint64_t, std::string> parse_cdc_cursor(std::string_view text, const cdc::CdcStatus& log,
                                                           const std::optional<dir_graph::CdcHandoff>& handoff) {
  const std::uint64_t epoch = log.epoch;
  const std::uint64_t earliest = log.earliest;
  const std::uint64_t current = log.current;
  // 37 bytes: the form without the log's identity; 54: with it.
  const bool identified = text.size() == 54 && text[37] == ':' && is_hex_field(text.substr(38, 16));
  // The offsets are 0 for "cdc:", 4 for the epoch, 21 for the sequence number and 38 for the
  // identity, with colons at 20 and 37. The length is tested first, so the `substr` calls that
  // follow stay inside the text.
  const bool shaped = (text.size() == 37 || identified) && text.starts_with("cdc:") && text.find(':', 4) == 20 &&
                      is_hex_field(text.substr(4, 16)) && is_hex_field(text.substr(21, 16));
  if (!shaped)
    return std::unexpected("db.cdc.query: '" + std::string(text) +
                           "' is not a change-stream cursor. A cursor is the opaque string db.cdc.current() or "
                           "db.cdc.earliest() returns \u2014 pass one of those back unmodified rather than building "
                           "one.");
  const std::uint64_t cursor_epoch = hex_value(text.substr(4, 16));
  const std::uint64_t seq = hex_value(text.substr(21, 16));
  // A 37-byte cursor is well formed but names no log, so it is refused as belonging to another one
  // even when its epoch matches, not as malformed.
  const bool this_log = identified && hex_value(text.substr(38, 16)) == log.log_id;
  if (cursor_epoch != epoch || !this_log)
    return std::unexpected(epoch_mismatch_message(cursor_epoch, epoch, seq, handoff));
  // Equality is allowed: it is the cursor of a consumer that has caught up.
  if (seq > current)
    return std::unexpected(
        "db.cdc.query: this cursor addresses change " + std::to_string(seq) +
        ", and this log has published only up to change " + std::to_string(current) +
        ". A cursor is the opaque string db.cdc.current() or db.cdc.earliest() returns, and neither can name a "
        "change that does not exist \u2014 so this one was built, edited, or carried over from somewhere else. "
        "Pass back a cursor this log gave you.");
  // Stops at the maximum, since adding one there would wrap to 0 and make the newest possible
  // cursor look too old.
  const std::uint64_t next = seq == std::numeric_limits<std::uint64_t>::max() ? seq : seq + 1;
  // The test is on the next change, not the one named: with 50 as the oldest retained, cursor 49
  // is accepted because it needs 50, while 48 needs 49 and is refused.
  if (next < earliest)
    return std::unexpected("db.cdc.query: this cursor is too old \u2014 it asks for change " + std::to_string(next) +
                           " but the oldest change still retained is " + std::to_string(earliest) +
                           ". The log is a bounded ring, so a consumer that falls further behind than its capacity "
                           "loses the gap for good. Resync with db.cdc.earliest() and accept the gap, or raise the "
                           "retention with CALL db.cdc.enable({capacity: <larger>}).");
  return seq;
}

// Arguments are checked in a fixed order (names, selectors, row limit, cursor) and the first
// failure is the one reported. No event is read until all have passed.
ProcedureRows call_cdc_query(const dir_graph::DirGraph& graph, const ProcedureArgs& args,
                             const std::vector<YieldItem>& items) {
  const auto status = cdc::cdc_status_snapshot(graph);
  if (!status)
    return executor::fail(
        "db.cdc.query: change data capture is not enabled on this graph. Start it with CALL db.cdc.enable() \u2014 "
        "the log is opt-in runtime state, so nothing was recorded before it was enabled.");
  if (auto ok = check_procedure_parameters("db.cdc.query", args, kQueryKeys); !ok)
    return executor::fail(std::move(ok.error()));
  std::vector<cdc::CdcSelector> selectors;
  if (const Value* value = argument(args, "selectors"); value != nullptr && !value->is_null()) {
    auto parsed = cdc::cdc_parse_selectors(*value);
    if (!parsed) return executor::fail(std::move(parsed.error()));
    selectors = std::move(*parsed);
  }
  // False for an empty list, so a query without selectors is accepted whatever the enrichment.
  const bool compares_images = std::any_of(selectors.begin(), selectors.end(),
                                           [](const cdc::CdcSelector& s) { return !s.changes_to.empty(); });
  if (compares_images && status->enrichment == cdc::CdcEnrichment::Off)
    return executor::fail(
        "db.cdc.query: the 'changesTo' selector compares an event's before- and after-images, and this log "
        "captures no before-image (enrichment is 'off'). Every listed property would read as newly set, so the "
        "filter would match changes it was not asked for. Restart capture with CALL db.cdc.enable({enrichment: "
        "'full'}) \u2014 it keeps the epoch, so live cursors survive \u2014 and changes committed after that carry "
        "both halves.");
  auto limit = max_rows_argument(args);
  if (!limit) return executor::fail(std::move(limit.error()));
  // Without a cursor the read starts one before the oldest retained change, so that change is
  // included: earliest 8 gives 7. The test for zero keeps the subtraction from wrapping.
  std::uint64_t from = status->earliest > 0 ? status->earliest - 1 : 0;
  if (const Value* value = argument(args, "from"); value != nullptr && !value->is_null()) {
    if (!value->is(ValueKind::String))
      return executor::fail("db.cdc.query: 'from' must be a cursor string from db.cdc.current() or "
                            "db.cdc.earliest(), got " +
                            datatypes::value_debug(*value) + ".");
    auto position = parse_cdc_cursor(value->as_string(), *status, graph_cdc_handoff(graph));
    if (!position) return executor::fail(std::move(position.error()));
    from = *position;
  }
  std::vector<executor::ResultRow> rows;
  const auto entries = cdc::cdc_read_events(graph, from, *limit, selectors);
  // The read goes to the graph and not to the snapshot above; if it has no entries to give, the
  // call returns no rows instead of an error.
  if (!entries) return rows;
  rows.reserve(entries->size());
  for (const CdcEntry& entry : *entries) rows.push_back(event_row(entry, *status, items));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
