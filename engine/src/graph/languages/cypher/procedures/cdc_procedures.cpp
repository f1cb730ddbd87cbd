/*
 * Answers the change-capture CALLs by checking their arguments, asking the capture log to act or
 * report, and turning the resulting status into a single row; db.cdc.query is handed on whole to
 * its own code. The switch path takes a mutable graph and the read path a const one. Both hand out
 * cursors made by one formatter, whose fixed layout the query's parser depends on. A cursor names
 * the last change already consumed, so reading resumes with the one after it.
 */
#include "graph/languages/cypher/procedures/cdc_procedures.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "datatypes/value_text.hpp"
#include "graph/cdc/cdc_switch.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/procedures/cdc_query.hpp"

namespace tessel::graph::languages::cypher::procedures {

using cdc::CdcEnrichment;
using cdc::CdcStatus;
using datatypes::Value;
using datatypes::ValueKind;

namespace {

constexpr std::array<std::string_view, 2> kEnableKeys{"capacity", "enrichment"};
// A name added here also needs its own branch in `call_cdc_read_procedure`; otherwise it would be
// answered as db.cdc.earliest, which is the last case there.
constexpr std::array<std::string_view, 4> kReadProcedures{"db.cdc.status", "db.cdc.current", "db.cdc.earliest",
                                                          "db.cdc.query"};

// Cypher integers are signed 64-bit, so counts keep their value up to 2^63 - 1.
Value count_value(std::uint64_t n) { return Value::int64(static_cast<std::int64_t>(n)); }

// Missing and null both mean Off, and the mode is matched without regard to ASCII case, so 'FULL'
// works. The value 'diff' has its own branch to explain why it is refused rather than call it
// unknown.
executor::Outcome<CdcEnrichment> enrichment_argument(const ProcedureArgs& args) {
  const Value* value = argument(args, "enrichment");
  if (value == nullptr || value->is_null()) return CdcEnrichment::Off;
  if (!value->is(ValueKind::String))
    return executor::fail("db.cdc.enable: 'enrichment' must be the string 'off' or 'full', got " +
                          datatypes::value_debug(*value) + ".");
  const std::string mode = ascii_lowered(value->as_string());
  if (mode == "off") return CdcEnrichment::Off;
  if (mode == "full") return CdcEnrichment::Full;
  if (mode == "diff")
    return executor::fail(
        "db.cdc.enable: 'enrichment' does not accept 'diff'. Neo4j's third txLogEnrichment value narrows the "
        "recorded before-image to the properties that changed, which saves ring bytes but not capture work \u2014 "
        "the diff is computed *from* the full before-image, so the read this mode exists to avoid still happens. "
        "Tessel offers the two modes whose cost differs: 'off' (after-image only) and 'full' (before and after). A "
        "consumer that wants a diff can compute one from a 'full' event, where both sides are present.");
  // Quotes the text as the caller wrote it, not the lowered copy.
  return executor::fail("db.cdc.enable: '" + value->as_string() +
                        "' is not a change-capture enrichment mode. Accepted: 'off' (after-image only, the default), "
                        "'full' (before and after images).");
}

// Missing and null give an empty optional, which leaves the choice of capacity to `cdc_enable`. An
// Int64 must be above zero before the cast: -1 would otherwise turn into 18446744073709551615
// events.
executor::Outcome<std::optional<std::uint64_t>> capacity_argument(const ProcedureArgs& args) {
  const Value* value = argument(args, "capacity");
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
  if (value->is(ValueKind::UniqueId)) return std::optional<std::uint64_t>(value->as_unique_id());
  if (value->is(ValueKind::Int64) && value->as_int64() > 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value->as_int64()));
  return executor::fail("db.cdc.enable: 'capacity' must be a positive integer number of events, got " +
                        datatypes::value_debug(*value) + ".");
}

// All arguments are checked before `cdc_enable` runs, so a bad one leaves the log as it was. The
// row is filled from the status that call returns, not from the arguments, so it shows the
// capacity in force even when none was given.
ProcedureRows enable(dir_graph::DirGraph& graph, const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters("db.cdc.enable", args, kEnableKeys); !ok)
    return executor::fail(std::move(ok.error()));
  auto enrichment = enrichment_argument(args);
  if (!enrichment) return executor::fail(std::move(enrichment.error()));
  auto capacity = capacity_argument(args);
  if (!capacity) return executor::fail(std::move(capacity.error()));
  auto status = cdc::cdc_enable(graph, *capacity, *enrichment);
  if (!status) return executor::fail(status.error().message());
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "enabled", Value::boolean(true));
  bind_yielded(rows[0], items, "epoch", count_value(status->epoch));
  bind_yielded(rows[0], items, "capacity", count_value(status->capacity));
  bind_yielded(rows[0], items, "enrichment", Value::string(std::string(cdc::cdc_enrichment_name(status->enrichment))));
  // Built from the current sequence number, so a consumer that starts from this cursor reads what
  // is recorded after this point.
  bind_yielded(rows[0], items, "cursor", Value::string(format_cdc_cursor(status->epoch, status->current, status->log_id)));
  return rows;
}

ProcedureRows disable(dir_graph::DirGraph& graph, const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  if (auto ok = check_procedure_parameters("db.cdc.disable", args, {}); !ok)
    return executor::fail(std::move(ok.error()));
  // Switching off a log that is not running is no error; `wasEnabled` tells the two cases apart.
  const bool was_enabled = cdc::cdc_disable(graph);
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "enabled", Value::boolean(false));
  bind_yielded(rows[0], items, "wasEnabled", Value::boolean(was_enabled));
  return rows;
}

// Gives one row whether or not capture is on. When it is off, `enabled` is false and the other
// columns are null, so a caller can probe the state without handling an error.
std::vector<executor::ResultRow> status_rows(const std::optional<CdcStatus>& status,
                                             const std::vector<YieldItem>& items) {
  std::vector<executor::ResultRow> rows(1);
  // Takes a pointer to a member, so that the choice between number and null is made in one place
  // for all the numeric columns.
  const auto number = [&](std::uint64_t CdcStatus::*member) {
    return status ? count_value((*status).*member) : Value::null();
  };
  bind_yielded(rows[0], items, "enabled", Value::boolean(status.has_value()));
  bind_yielded(rows[0], items, "epoch", number(&CdcStatus::epoch));
  bind_yielded(rows[0], items, "capacity", number(&CdcStatus::capacity));
  bind_yielded(rows[0], items, "enrichment",
               status ? Value::string(std::string(cdc::cdc_enrichment_name(status->enrichment))) : Value::null());
  bind_yielded(rows[0], items, "buffered", number(&CdcStatus::buffered));
  bind_yielded(rows[0], items, "earliest", number(&CdcStatus::earliest));
  bind_yielded(rows[0], items, "current", number(&CdcStatus::current));
  return rows;
}

}  // namespace

std::string format_cdc_cursor(std::uint64_t epoch, std::uint64_t seq, std::uint64_t log_id) {
  // The text needs 4 + 3 * 16 + 2 = 54 characters and a terminator, which fits in 64.
  std::array<char, 64> text{};
  // Zero padding keeps each field at a fixed offset, which `parse_cdc_cursor` relies on: epoch 1
  // and sequence 10 give "cdc:0000000000000001:000000000000000a:" and then the log's identity. The
  // casts match the type that %llx expects on every platform.
  std::snprintf(text.data(), text.size(), "cdc:%016llx:%016llx:%016llx", static_cast<unsigned long long>(epoch),
                static_cast<unsigned long long>(seq), static_cast<unsigned long long>(log_id));
  return std::string(text.data());
}

ProcedureRows call_cdc_switch_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                        const std::vector<YieldItem>& items) {
  // Any name other than "db.cdc.enable" switches capture off, so callers must pass only the two
  // switch names.
  return name == "db.cdc.enable" ? enable(graph, args, items) : disable(graph, args, items);
}

bool is_cdc_read_procedure(std::string_view name) {
  return std::find(kReadProcedures.begin(), kReadProcedures.end(), name) != kReadProcedures.end();
}

ProcedureRows call_cdc_read_procedure(const dir_graph::DirGraph& graph, std::string_view name,
                                      const ProcedureArgs& args, const std::vector<YieldItem>& items) {
  // Goes first because the query takes its own status snapshot and accepts parameters, unlike the
  // procedures below.
  if (name == "db.cdc.query") return call_cdc_query(graph, args, items);
  // One snapshot serves the whole answer, so the epoch, sequence number and log identity in a
  // cursor belong together.
  const std::optional<CdcStatus> status = cdc::cdc_status_snapshot(graph);
  // Handled before the test for a running log, since status must also answer when capture is off.
  if (name == "db.cdc.status") {
    if (auto ok = check_procedure_parameters(name, args, {}); !ok) return executor::fail(std::move(ok.error()));
    return status_rows(status, items);
  }
  if (!status)
    return executor::fail(std::string(name) +
                          ": change data capture is not enabled on this graph. Start it with CALL db.cdc.enable() "
                          "\u2014 the log is opt-in runtime state, so nothing was recorded before it was enabled.");
  if (auto ok = check_procedure_parameters(name, args, {}); !ok) return executor::fail(std::move(ok.error()));
  // The earliest cursor is one before the oldest retained change: with earliest 5 it names 4, and
  // reading resumes at 5. At 0 it stays 0, because subtracting would wrap to the largest unsigned
  // value.
  const std::uint64_t seq = name == "db.cdc.current" ? status->current : (status->earliest > 0 ? status->earliest - 1 : 0);
  std::vector<executor::ResultRow> rows(1);
  bind_yielded(rows[0], items, "id", Value::string(format_cdc_cursor(status->epoch, seq, status->log_id)));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures
