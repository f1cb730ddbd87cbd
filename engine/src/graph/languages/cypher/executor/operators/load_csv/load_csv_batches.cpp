#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"

#include <algorithm>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/load_csv_reader.hpp"
#include "graph/languages/cypher/executor/load_csv_source.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
#include "graph/languages/cypher/pattern/disk_validity_mask.hpp"
#include "graph/parallel/worker_team.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::languages::cypher::statement {

using executor::Outcome;
using executor::ResultSet;

namespace {

bool any_aggregate(const std::vector<ReturnItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const ReturnItem& item) { return contains_aggregate(item.expression); });
}

// The fused steps are named by the head of their rendering (the record's own name).
std::string fused_clause_label(const PlanStep& clause) {
  const std::string rendered = render_step(clause);
  const auto end = std::find_if(rendered.begin(), rendered.end(), [](char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  });
  return std::string(rendered.begin(), end);
}

std::optional<std::string> clause_blocker(const PlanStep& clause) {
  if (clause.is_fused())
    return fused_clause_label(clause) + " is not batchable";
  if (const KeptProjection projection = clause.kept_projection()) {
    if (clause.keeps<ReturnClause>()) {
      if (projection->distinct) return "RETURN DISTINCT dedupes across the whole result";
      if (projection->having != nullptr) return "HAVING filters post-aggregation";
      if (any_aggregate(projection->items)) return "RETURN aggregates over the whole result";
      return std::nullopt;
    }
    if (projection->distinct) return "WITH DISTINCT dedupes across the whole result";
    if (any_aggregate(projection->items)) return "WITH aggregates over the whole result";
    return std::nullopt;
  }
  if (clause.keeps<OrderByClause>()) return "ORDER BY sorts the whole result";
  if (clause.keeps<SkipClause>()) return "SKIP counts across the whole result";
  if (clause.keeps<LimitClause>()) return "LIMIT counts across the whole result";
  if (clause.kept_load_csv()) return "LOAD CSV cannot appear twice";
  if (clause.as<UnionClause>()) return "UNION combines whole result sets";
  if (clause.as<SchemaCommand>()) return "schema DDL is a standalone statement";
  if (clause.kept_call_subquery()) return "a CALL { } subquery crosses the LOAD CSV batch boundary";
  if (const KeptCall call = clause.kept_call()) {
    if (text::ascii_iequals(call->procedure_name, "cluster") || text::ascii_iequals(call->procedure_name, "tessel.cluster"))
      return "cluster() consumes the whole incoming row cohort";
  }
  return std::nullopt;
}

Outcome<executor::LoadCsvFile> open_source(const executor::CypherExecutor& ex, const executor::LoadCsvAccess& access,
                                           const LoadCsvParts& clause) {
  auto source = executor::expression::evaluate_expression(ex, clause.source, executor::ResultRow{});
  if (!source) return executor::fail(std::move(source.error()));
  if (source->is_null()) return executor::fail("LOAD CSV FROM evaluated to null \u2014 check the parameter you passed");
  if (!source->is(datatypes::ValueKind::String))
    return executor::fail("LOAD CSV FROM expects a string path or file:// URL, got " +
                          std::string(datatypes::value_kind_name(source->kind())));
  return executor::open_load_csv_source(source->as_string(), access);
}

}  // namespace

std::optional<std::string> load_csv_batch_blocker(std::span<const PlanStep> clauses) {
  for (const PlanStep& clause : clauses)
    if (auto reason = clause_blocker(clause)) return reason;
  return std::nullopt;
}

bool opens_with_load_csv(const std::vector<PlanStep>& clauses) {
  return !clauses.empty() && clauses.front().kept_load_csv().has_value();
}

namespace {

std::size_t batch_size(const ResultSet& batch) { return batch.rows.size(); }
std::size_t batch_size(const LoadCsvPreparedRecords& batch) { return batch.records.size(); }
std::size_t batch_size(const LoadCsvPairedRecords& batch) { return batch.records.size(); }

// The one batch loop of both readings of the file: `read(reader, n, batch)` fills `batch` with the next n
// records, `run(batch, reader)` runs the rest of the statement over it.
template <typename Batch, typename Read, typename Run>
Outcome<ResultSet> drive_batches(const executor::CypherExecutor& ex, const executor::LoadCsvSettings& settings,
                                 const std::vector<PlanStep>& clauses, const Read& read, const Run& run,
                                 const executor::RecordRelease* release) {
  const auto& clause = *clauses.front().kept_load_csv();
  const std::span<const PlanStep> rest = std::span<const PlanStep>(clauses).subspan(1);
  const std::optional<std::string> blocker = load_csv_batch_blocker(rest);
  auto file = open_source(ex, settings.access, clause);
  if (!file) return executor::fail(std::move(file.error()));
  auto reader = executor::load_csv_open(clause, std::move(*file), settings.limits);
  if (!reader) return executor::fail(std::move(reader.error()));
  const std::string& path = reader->path;
  // One record past the limit is read so that an over-long file is told from one that just fits.
  const std::size_t row_limit = settings.blocked_row_limit;
  const std::size_t batch_rows = blocker ? row_limit + 1 : kLoadCsvBatchRows;
  // The records of the batches a release point frees sit on disk: a disk graph keeps a release point after
  // every batch (see `run_load_csv_batches`), a graph in memory frees nothing there and takes a few batches
  // per hand-over (see kLoadCsvBatchesPerHandOver).
  const std::size_t per_hand_over =
      blocker || ex.graph == nullptr || pattern::is_disk_mode(*ex.graph) ? std::size_t{1} : kLoadCsvBatchesPerHandOver;

  // Reads the next batches into `group` (emptied first): `per_hand_over` of them, fewer when one comes out
  // short (the file's last) or a read fails; the batches read before a failed read stay, to run before its
  // failure is told.
  const auto read_group = [&](std::vector<Batch>& group) -> std::expected<void, std::string> {
    group.clear();
    while (group.size() < per_hand_over) {
      Batch& next = group.emplace_back();
      std::expected<void, std::string> ok = read(*reader, batch_rows, next);
      if (!ok) {
        group.pop_back();
        return ok;
      }
      if (batch_size(next) < batch_rows) break;
    }
    return {};
  };

  // While a full group of batches runs, a helper reads the next one: the reader is touched by one thread at a
  // time, and each group's outcome is judged before the read that ran beside it, so failures come in file
  // order.
  parallel::WorkerTeam reader_team;
  bool helper_asked = false;
  std::optional<ResultSet> accumulated;
  // The batches a runner finished with, emptied by the read beside the next group: what they hold was read
  // (and allocated) on the reader's thread, where freeing it contends with nothing.
  std::vector<Batch> spent;
  std::vector<Batch> group;
  std::vector<Batch> ahead;
  std::expected<void, std::string> read_ok = read_group(group);
  for (;;) {
    const bool last = !read_ok || group.size() < per_hand_over || batch_size(group.back()) < batch_rows;
    // The group's batches in order, each judged before the next runs, as one batch after another.
    std::optional<Outcome<ResultSet>> failed;
    const auto run_group = [&] {
      for (Batch& batch : group) {
        const std::size_t count = batch_size(batch);
        if (count == 0) return;
        if (blocker && count > row_limit) {
          failed.emplace(executor::fail(
              "LOAD CSV cannot stream this query because " + *blocker +
              ", so every row must be held in memory at once \u2014 and " + path + " has more than " +
              std::to_string(row_limit) +
              " rows. Restructure the query so the clauses after LOAD CSV act on one row at a time "
              "(CREATE / MERGE / SET / DELETE ingest streams at any file size), or aggregate the file "
              "outside the query."));
          return;
        }
        Outcome<ResultSet> result = run(batch, *reader);
        if (!result) {
          failed.emplace(executor::fail(std::move(result.error())));
          return;
        }
        const std::uint64_t held = accumulated ? accumulated->rows.size() : 0;
        if (auto ok = executor::check_row_budget(ex.budget, held, result->rows.size(), "rows",
                                                 "LOAD CSV accumulated result");
            !ok) {
          failed.emplace(executor::fail(std::move(ok.error())));
          return;
        }
        if (!accumulated) {
          accumulated = std::move(*result);
        } else {
          if (accumulated->columns.empty()) accumulated->columns = std::move(result->columns);
          std::move(result->rows.begin(), result->rows.end(), std::back_inserter(accumulated->rows));
        }
      }
    };
    std::expected<void, std::string> ahead_ok;
    if (!last && !helper_asked) {
      helper_asked = true;
      reader_team.grow_to(1);
    }
    if (!last && reader_team.helpers() > 0) {
      reader_team.run(
          [&] {
            spent.clear();
            ahead_ok = read_group(ahead);
          },
          run_group);
    } else {
      spent.clear();
      run_group();
      if (!failed && !last) ahead_ok = read_group(ahead);
    }
    std::swap(spent, group);
    if (failed) return std::move(*failed);
    if (!read_ok) return executor::fail(std::move(read_ok.error()));
    if (last) break;
    std::swap(group, ahead);
    read_ok = std::move(ahead_ok);
    // Both threads are done with their batches, and what survives into the next group (the accumulated and
    // spent rows, the batches read ahead with what was prepared from them) holds no reference into a record:
    // the records the batches before dropped may be freed here (see `run_load_csv_batches`).
    if (release != nullptr) release->at_release_point();
  }
  return accumulated ? std::move(*accumulated) : ResultSet{};
}

// The read of a batch of records that `prepare(batch, reader)` then works on, on the reading thread (with the
// records just read, none at the end of the file).
template <typename Batch, typename Prepare>
auto read_prepared(Prepare prepare) {
  return [prepare = std::move(prepare)](executor::LoadCsvReader& reader, std::size_t records,
                                        Batch& out) -> std::expected<void, std::string> {
    auto read_records = executor::load_csv_next_records(reader, records, out.records);
    if (!read_records) return read_records;
    prepare(out, reader);
    return {};
  };
}

}  // namespace

Outcome<ResultSet> run_load_csv_batches(const executor::CypherExecutor& ex, const executor::LoadCsvSettings& settings,
                                        const std::vector<PlanStep>& clauses, const LoadCsvBatchRunner& run_batch,
                                        const executor::RecordRelease* release) {
  const auto read = [](executor::LoadCsvReader& reader, std::size_t rows, ResultSet& out) -> std::expected<void, std::string> {
    auto read_rows = executor::load_csv_next_rows(reader, rows);
    if (!read_rows) return std::unexpected(std::move(read_rows.error()));
    out = ResultSet{};
    out.rows = std::move(*read_rows);
    return {};
  };
  return drive_batches<ResultSet>(ex, settings, clauses, read,
                                  [&](ResultSet& batch, const executor::LoadCsvReader&) { return run_batch(batch); }, release);
}

Outcome<ResultSet> run_load_csv_prepared_batches(const executor::CypherExecutor& ex,
                                                 const executor::LoadCsvSettings& settings,
                                                 const std::vector<PlanStep>& clauses,
                                                 const LoadCsvRecordPreparer& prepare,
                                                 const LoadCsvPreparedRunner& run_batch,
                                                 const executor::RecordRelease* release) {
  return drive_batches<LoadCsvPreparedRecords>(
      ex, settings, clauses,
      read_prepared<LoadCsvPreparedRecords>([&](LoadCsvPreparedRecords& batch, const executor::LoadCsvReader& reader) {
        batch.values.clear();
        if (!batch.records.empty()) prepare(batch.records, reader, batch.values);
        batch.records_ahead = executor::load_csv_records_ahead(reader);
      }),
      run_batch, release);
}

Outcome<ResultSet> run_load_csv_paired_batches(const executor::CypherExecutor& ex,
                                               const executor::LoadCsvSettings& settings,
                                               const std::vector<PlanStep>& clauses, const LoadCsvPairPreparer& prepare,
                                               const LoadCsvPairedRunner& run_batch,
                                               const executor::RecordRelease* release) {
  return drive_batches<LoadCsvPairedRecords>(
      ex, settings, clauses,
      read_prepared<LoadCsvPairedRecords>([&](LoadCsvPairedRecords& batch, const executor::LoadCsvReader& reader) {
        batch.pairs.reset();
        if (!batch.records.empty()) prepare(batch, reader);
      }),
      run_batch, release);
}

}  // namespace tessel::graph::languages::cypher::statement
