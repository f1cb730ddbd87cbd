#include "graph/languages/cypher/executor/operators/load_csv/load_csv_batches.hpp"

#include <algorithm>
#include <atomic>

#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/load_csv_reader.hpp"
#include "graph/languages/cypher/executor/load_csv_source.hpp"
#include "graph/languages/cypher/parser/grammar.hpp"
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
  if (const auto* ret = clause.as<ReturnClause>()) {
    if (ret->distinct) return "RETURN DISTINCT dedupes across the whole result";
    if (ret->having) return "HAVING filters post-aggregation";
    if (any_aggregate(ret->items)) return "RETURN aggregates over the whole result";
    return std::nullopt;
  }
  if (const auto* with = clause.as<WithClause>()) {
    if (with->distinct) return "WITH DISTINCT dedupes across the whole result";
    if (any_aggregate(with->items)) return "WITH aggregates over the whole result";
    return std::nullopt;
  }
  if (clause.as<OrderByClause>()) return "ORDER BY sorts the whole result";
  if (clause.as<SkipClause>()) return "SKIP counts across the whole result";
  if (clause.as<LimitClause>()) return "LIMIT counts across the whole result";
  if (clause.as<LoadCsvClause>()) return "LOAD CSV cannot appear twice";
  if (clause.as<UnionClause>()) return "UNION combines whole result sets";
  if (clause.as<SchemaCommand>()) return "schema DDL is a standalone statement";
  if (clause.as<CallSubqueryClause>()) return "a CALL { } subquery crosses the LOAD CSV batch boundary";
  if (const auto* call = clause.as<CallClause>()) {
    if (text::ascii_iequals(call->procedure_name, "cluster") || text::ascii_iequals(call->procedure_name, "tessel.cluster"))
      return "cluster() consumes the whole incoming row cohort";
  }
  return std::nullopt;
}

Outcome<executor::LoadCsvFile> open_source(const executor::CypherExecutor& ex, const executor::LoadCsvAccess& access,
                                           const LoadCsvClause& clause) {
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
  return !clauses.empty() && clauses.front().as<LoadCsvClause>() != nullptr;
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
  const auto& clause = *clauses.front().as<LoadCsvClause>();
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

  // While a full batch runs, a helper reads the next one: the reader is touched by one thread at a time, and
  // each batch's outcome is judged before the read that ran beside it, so failures come in file order.
  parallel::WorkerTeam reader_team;
  bool helper_asked = false;
  std::optional<ResultSet> accumulated;
  // The batch a runner finished with, emptied by the read beside the next batch: what it holds was read (and
  // allocated) on the reader's thread, where freeing it contends with nothing.
  Batch spent;
  Batch batch;
  Batch ahead;
  std::expected<void, std::string> read_ok = read(*reader, batch_rows, batch);
  for (;;) {
    if (!read_ok) return executor::fail(std::move(read_ok.error()));
    const std::size_t count = batch_size(batch);
    if (count == 0) break;
    if (blocker && count > row_limit)
      return executor::fail("LOAD CSV cannot stream this query because " + *blocker +
                            ", so every row must be held in memory at once \u2014 and " + path + " has more than " +
                            std::to_string(row_limit) +
                            " rows. Restructure the query so the clauses after LOAD CSV act on one row at a time "
                            "(CREATE / MERGE / SET / DELETE ingest streams at any file size), or aggregate the file "
                            "outside the query.");
    const bool last = count < batch_rows;
    std::expected<void, std::string> ahead_ok;
    std::optional<Outcome<ResultSet>> result;
    if (!last && !helper_asked) {
      helper_asked = true;
      reader_team.grow_to(1);
    }
    if (!last && reader_team.helpers() > 0) {
      reader_team.run(
          [&] {
            spent = Batch{};
            ahead_ok = read(*reader, batch_rows, ahead);
          },
          [&] { result.emplace(run(batch, *reader)); });
    } else {
      spent = Batch{};
      result.emplace(run(batch, *reader));
      if (*result && !last) ahead_ok = read(*reader, batch_rows, ahead);
    }
    std::swap(spent, batch);
    if (!*result) return executor::fail(std::move(result->error()));
    const std::uint64_t held = accumulated ? accumulated->rows.size() : 0;
    if (auto ok = executor::check_row_budget(ex.budget, held, (*result)->rows.size(), "rows", "LOAD CSV accumulated result");
        !ok)
      return executor::fail(std::move(ok.error()));
    if (!accumulated) {
      accumulated = std::move(**result);
    } else {
      if (accumulated->columns.empty()) accumulated->columns = std::move((*result)->columns);
      std::move((*result)->rows.begin(), (*result)->rows.end(), std::back_inserter(accumulated->rows));
    }
    if (last) break;
    std::swap(batch, ahead);
    read_ok = std::move(ahead_ok);
    // Both threads are done with their batches, and what survives into the next one (the accumulated and
    // spent rows, the batch read ahead with what was prepared from it) holds no reference into a record: the
    // records the batches before dropped may be freed here (see `run_load_csv_batches`).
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

namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// The pieces of a block of the file (more when the bytes read before the first record make a longer one),
// shared out among the reading threads as each is free; as many whatever the threads, so that how the file
// is cut does not depend on them.
constexpr std::size_t kPiecesPerBlock = 8;

// The file past its header read a block at a time (a piece per thread), each piece parsed and prepared on
// its own thread, and handed out record by record in file order. A piece starts where a line ends, which
// may be inside a quoted field: so a piece counts only once the one before it is known to end exactly
// where it starts, and is parsed again from there otherwise. A piece that fails or is cut short by the end
// of the block ends the block's records; a record cut short is read again with the next block's bytes.
class PieceReading {
 public:
  PieceReading(const executor::LoadCsvSettings& settings, parallel::WorkerTeam& team,
               const LoadCsvRecordPreparer& prepare)
      : piece_bytes_(std::max<std::size_t>(1, settings.parse_piece_bytes)), team_(team), prepare_(prepare) {}

  // The next records of the file, at most `max_records`, with their values, as `load_csv_next_records`
  // reads them (the same records, the same failure at the same row).
  std::expected<void, std::string> next(executor::LoadCsvReader& reader, std::size_t max_records,
                                        LoadCsvPreparedRecords& out) {
    out.records.clear();
    out.values.clear();
    if (!started_) {
      started_ = true;
      bytes_ = reader.records.take_buffered();
      line_ = reader.records.line();
      taken_ = reader.records.bytes_taken() - bytes_.size();
    }
    while (out.records.size() < max_records) {
      if (at_ == pieces_.size()) {
        if (failure_) return std::unexpected(*failure_);
        if (auto ok = read_block(reader); !ok) {
          failure_ = executor::load_csv_read_failure(reader, reader.records_read + 1, ok.error());
          return std::unexpected(*failure_);
        }
        if (pieces_.empty()) break;
        continue;
      }
      Piece& piece = pieces_[at_];
      const std::size_t count = piece.parsed.records.size();
      const std::size_t per_record = count == 0 ? 0 : piece.values.size() / count;
      while (record_ < count && out.records.size() < max_records) {
        out.records.push(piece.parsed.records, record_);
        for (std::size_t v = record_ * per_record; v < (record_ + 1) * per_record; ++v)
          out.values.push_back(std::move(piece.values[v]));
        ++record_;
        ++reader.records_read;
      }
      if (record_ < count) break;
      if (piece.parsed.failure) {
        failure_ = executor::load_csv_read_failure(reader, reader.records_read + 1, *piece.parsed.failure);
        if (out.records.size() < max_records) return std::unexpected(*failure_);
        // The batch is full: the failure is the next batch's.
        pieces_.clear();
        at_ = 0;
        break;
      }
      ++at_;
      record_ = 0;
    }
    out.records_ahead = records_ahead(reader);
    return {};
  }

 private:
  struct Piece {
    std::size_t start = 0;
    std::size_t stop = 0;
    std::uint64_t first_line = 0;
    executor::LoadCsvPiece parsed;
    std::vector<executor::EvalResult> values;
  };

  // About how many records follow those parsed so far, at the bytes per record of those.
  std::uint64_t records_ahead(const executor::LoadCsvReader& reader) const {
    std::uint64_t waiting = 0;
    for (std::size_t p = at_; p < pieces_.size(); ++p) waiting += pieces_[p].parsed.records.size();
    waiting -= std::min<std::uint64_t>(waiting, record_);
    const std::uint64_t parsed = reader.records_read + waiting;
    if (parsed == 0 || taken_ == 0 || reader.file_bytes <= taken_) return waiting;
    const std::uint64_t bytes_per_record = std::max<std::uint64_t>(1, taken_ / parsed);
    return waiting + (reader.file_bytes - taken_) / bytes_per_record;
  }

  void parse(const executor::LoadCsvReader& reader, std::string_view block, bool input_ends, std::size_t slot,
             Piece& piece) {
    executor::load_csv_parse_piece(reader, {block.substr(piece.start), piece.stop - piece.start, piece.first_line, input_ends},
                                   piece.parsed);
    piece.values.clear();
    if (!piece.parsed.records.empty()) prepare_(slot, piece.parsed.records, reader, piece.values);
  }

  // Where the last line end of `bytes_` at or after `from` ends (0 for none).
  std::size_t last_line_end(std::size_t from) const {
    for (std::size_t at = bytes_.size(); at > from; --at)
      if (is_line_end(bytes_[at - 1])) return at;
    return 0;
  }

  // Reads the next block and parses it into `pieces_` (none once the file is exhausted). A failed read
  // comes after the whole lines read before it.
  std::expected<void, std::string> read_block(executor::LoadCsvReader& reader) {
    pieces_.clear();
    at_ = 0;
    record_ = 0;
    if (read_failure_ && last_line_end(0) == 0) return std::unexpected(*read_failure_);
    const std::size_t wanted = piece_bytes_ * kPiecesPerBlock * scale_;
    // Whole lines only: past the last line end the bytes wait for the next block, and a block with none
    // reads on until it holds one or the file ends.
    std::size_t cut = last_line_end(0);
    while (!read_failure_ && !input_ended_ && (cut == 0 || bytes_.size() < wanted)) {
      const std::size_t had = bytes_.size();
      auto got = reader.records.read_raw(bytes_, std::max(wanted - std::min(wanted, had), piece_bytes_));
      if (!got) {
        read_failure_ = std::move(got.error());
        break;
      }
      if (*got == 0) input_ended_ = true;
      else if (const std::size_t end = last_line_end(had); end > 0) cut = end;
    }
    if (input_ended_) cut = bytes_.size();
    if (cut == 0) return read_failure_ ? std::expected<void, std::string>(std::unexpected(*read_failure_))
                                       : std::expected<void, std::string>{};
    const bool input_ends = input_ended_ && cut == bytes_.size();
    const std::string_view block = std::string_view(bytes_).substr(0, cut);
    // The pieces' starts, each just past a line end; their first lines counted from the block's.
    std::vector<Piece> pieces;
    std::size_t start = 0;
    std::uint64_t line = line_;
    while (start < cut) {
      std::size_t stop = std::min(cut, start + piece_bytes_);
      while (stop < cut && !is_line_end(block[stop - 1])) ++stop;
      Piece piece;
      piece.start = start;
      piece.stop = stop;
      piece.first_line = line;
      line += static_cast<std::uint64_t>(std::count(block.begin() + start, block.begin() + stop, '\n'));
      pieces.push_back(std::move(piece));
      start = stop;
    }
    const auto parse_at = [&](std::size_t p, std::size_t slot) { parse(reader, block, input_ends, slot, pieces[p]); };
    if (pieces.size() > 1 && team_.helpers() > 0) {
      // A preparer serves one thread at a time: each thread takes its own slot.
      std::atomic<std::size_t> next{0};
      std::atomic<std::size_t> slots{0};
      const std::function<void()> take = [&] {
        const std::size_t slot = slots.fetch_add(1);
        for (std::size_t p = next.fetch_add(1); p < pieces.size(); p = next.fetch_add(1)) parse_at(p, slot);
      };
      team_.run(take, take);
    } else {
      for (std::size_t p = 0; p < pieces.size(); ++p) parse_at(p, 0);
    }
    // The pieces in order, each taken once the one before ends where it starts.
    std::size_t consumed = 0;
    std::uint64_t consumed_line = line_;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      Piece& piece = pieces[p];
      if (piece.start != consumed) {
        if (consumed >= piece.stop) continue;  // the record before ran past this piece's stop
        piece.start = consumed;
        piece.first_line = consumed_line;
        parse(reader, block, input_ends, 0, piece);
      }
      const bool ends_block = piece.parsed.failure || piece.parsed.cut_short;
      consumed = piece.start + piece.parsed.end;
      consumed_line = piece.parsed.end_line;
      pieces_.push_back(std::move(piece));
      if (ends_block) break;
    }
    // A block that ends before its first record does is read again larger, so that a record longer than a
    // block is parsed a bounded number of times.
    const bool no_record = std::all_of(pieces_.begin(), pieces_.end(), [](const Piece& piece) { return piece.parsed.records.empty(); });
    const bool stuck = no_record && !pieces_.empty() && pieces_.back().parsed.cut_short;
    // With the file unreadable past them, the bytes of a record cut short are all there will be.
    if (stuck && read_failure_) return std::unexpected(*read_failure_);
    scale_ = stuck ? scale_ * 2 : 1;
    taken_ += consumed;
    bytes_.erase(0, consumed);
    line_ = consumed_line;
    return {};
  }

  std::size_t piece_bytes_;
  parallel::WorkerTeam& team_;
  const LoadCsvRecordPreparer& prepare_;
  bool started_ = false;
  bool input_ended_ = false;
  // The bytes read and not yet taken into records, from the line `line_` on.
  std::string bytes_;
  std::uint64_t line_ = 1;
  // The bytes of the file taken into records so far, the header's included.
  std::uint64_t taken_ = 0;
  // A read of the file that failed, reported once the lines before it are handed out.
  std::optional<std::string> read_failure_;
  std::size_t scale_ = 1;
  std::vector<Piece> pieces_;
  std::size_t at_ = 0;
  std::size_t record_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace

Outcome<ResultSet> run_load_csv_prepared_batches(const executor::CypherExecutor& ex,
                                                 const executor::LoadCsvSettings& settings,
                                                 const std::vector<PlanStep>& clauses, parallel::WorkerTeam& team,
                                                 const LoadCsvRecordPreparer& prepare,
                                                 const LoadCsvPreparedRunner& run_batch,
                                                 const executor::RecordRelease* release) {
  PieceReading pieces(settings, team, prepare);
  return drive_batches<LoadCsvPreparedRecords>(
      ex, settings, clauses,
      [&](executor::LoadCsvReader& reader, std::size_t records, LoadCsvPreparedRecords& out) {
        return pieces.next(reader, records, out);
      },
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
