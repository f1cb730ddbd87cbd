#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/load_csv_reader.hpp"
#include "graph/languages/cypher/executor/load_csv_source.hpp"
#include "graph/languages/cypher/executor/operators/load_csv/load_csv_id_pairs.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/plan/plan_step.hpp"

// A statement that opens with LOAD CSV never holds the whole file: the rest of the statement runs once per
// batch of records, so an ingest (LOAD CSV followed by CREATE, MERGE, SET or DELETE) streams files of any size.
// When a later clause needs every row at once, the file is read as one batch, refused past a ceiling of records.
namespace tessel::graph::languages::cypher::statement {

inline constexpr std::size_t kLoadCsvBatchRows = 1000;
// Batches of a graph in memory that one hand-over between the reading and the running thread carries: each
// hand-over makes the faster thread wait for the slower one and for a wake-up, a cost near that of a batch's
// own work, while the batches still run and are judged one by one.
inline constexpr std::size_t kLoadCsvBatchesPerHandOver = 4;

// Why the clauses after a LOAD CSV cannot run batch by batch: the first clause that needs the whole input,
// or none when they can.
std::optional<std::string> load_csv_batch_blocker(std::span<const PlanStep> clauses);

// Runs the clauses after the LOAD CSV over one batch; the read pipeline and the write driver each pass theirs.
// The runner may take the batch's rows or leave them in place: what it leaves in `batch` is freed by the
// driver beside the next read, on the thread that read it, off the way of the next batch.
using LoadCsvBatchRunner = std::function<executor::Outcome<executor::ResultSet>(executor::ResultSet& batch)>;

// The LOAD CSV at the head of `clauses` and everything after it: the source is evaluated against an empty row,
// resolved under the caller's access rule, opened, and fed to `run_batch` batch after batch. The result is
// every batch's rows in order, held against the row budget; an empty result when the file holds no records.
//
// `release`, when given, is reached between batches, once a batch has run and the next one is read and
// before that one runs: a point where no thread works for the statement. The runner must then hold nothing
// that refers into a record it read (rows hold node and edge numbers and owned values; what it keeps from
// one batch to the next is of the file, the indexes or the statement's own bookkeeping), so that what the
// batches before dropped from the records is freed there instead of at the statement's end.
executor::Outcome<executor::ResultSet> run_load_csv_batches(const executor::CypherExecutor& ex,
                                                            const executor::LoadCsvSettings& settings,
                                                            const std::vector<PlanStep>& clauses,
                                                            const LoadCsvBatchRunner& run_batch,
                                                            const executor::RecordRelease* release = nullptr);

// A batch of records with what the statement worked out from them on the thread that read them: a runner
// whose own reading of the records is costly has it done beside the batch before, off the way of the writes.
struct LoadCsvPreparedRecords {
  executor::LoadCsvRecords records;
  std::vector<executor::EvalResult> values;
  // About how many records the file holds past this batch (`load_csv_records_ahead` once it was read).
  std::uint64_t records_ahead = 0;
};

// Fills `values` from `records` on the reading thread; reads only what the header fixed. Batches are prepared
// one at a time, in file order.
using LoadCsvRecordPreparer = std::function<void(const executor::LoadCsvRecords& records,
                                                 const executor::LoadCsvReader& reader,
                                                 std::vector<executor::EvalResult>& values)>;
using LoadCsvPreparedRunner = std::function<executor::Outcome<executor::ResultSet>(
    LoadCsvPreparedRecords& batch, const executor::LoadCsvReader& reader)>;

// As `run_load_csv_batches`, with each batch handed over as records, prepared by `prepare` as it is read. The
// reader is the one the batch came from; while the runner works another thread may read the file on, so the
// runner reads only what the header fixed (`load_csv_rows_of`, `load_csv_field_of`). Records are freed as rows
// are there.
executor::Outcome<executor::ResultSet> run_load_csv_prepared_batches(const executor::CypherExecutor& ex,
                                                                     const executor::LoadCsvSettings& settings,
                                                                     const std::vector<PlanStep>& clauses,
                                                                     const LoadCsvRecordPreparer& prepare,
                                                                     const LoadCsvPreparedRunner& run_batch,
                                                                     const executor::RecordRelease* release = nullptr);

// A batch of records with the ends of each record's relationship, when they were looked up on the thread that
// read the records (beside the writing of the batch before); unset when the runner is to look them up.
struct LoadCsvPairedRecords {
  executor::LoadCsvRecords records;
  std::optional<IdPairLookup> pairs;
};

// Looks up `batch`'s pairs on the reading thread, or leaves them to the runner; reads only what the header
// fixed. Batches are prepared one at a time, in file order.
using LoadCsvPairPreparer = std::function<void(LoadCsvPairedRecords& batch, const executor::LoadCsvReader& reader)>;
using LoadCsvPairedRunner = std::function<executor::Outcome<executor::ResultSet>(
    LoadCsvPairedRecords& batch, const executor::LoadCsvReader& reader)>;

// As `run_load_csv_prepared_batches`, with the relationship ends of each batch as what is prepared.
executor::Outcome<executor::ResultSet> run_load_csv_paired_batches(const executor::CypherExecutor& ex,
                                                                   const executor::LoadCsvSettings& settings,
                                                                   const std::vector<PlanStep>& clauses,
                                                                   const LoadCsvPairPreparer& prepare,
                                                                   const LoadCsvPairedRunner& run_batch,
                                                                   const executor::RecordRelease* release = nullptr);

// Whether the statement opens with LOAD CSV, the one place the batch driver takes it.
bool opens_with_load_csv(const std::vector<PlanStep>& clauses);

}  // namespace tessel::graph::languages::cypher::statement
