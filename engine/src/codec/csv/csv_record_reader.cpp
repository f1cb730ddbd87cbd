/*
 * Splits a byte stream into delimited records with a state machine that runs over a fixed buffer.
 * Each call of next() gathers one record's unquoted bytes in record_ and the end of each field in
 * field_ends_, refilling the buffer when it runs dry. The state lives across refills, so a field,
 * a quote pair or a line end may straddle two reads. Size limits are checked as bytes and fields
 * arrive, and UTF-8 once the record is complete. The first failure is stored and returned again by
 * later calls.
 */
#include "codec/csv/csv_record_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "codec/csv/unquoted_run.hpp"
#include "error/io_error.hpp"
#include "text/utf8.hpp"

namespace tessel::codec::csv {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// QuoteInQuoted means a quote was just seen inside a quoted field; the next byte decides whether
// it was half of a doubled quote or the closing one.
enum class State : std::uint8_t { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

CsvRecordReader::CsvRecordReader(int fd, std::uint8_t delimiter, CsvLimits limits)
    : fd_(fd), delimiter_(delimiter), limits_(limits), buffer_(kBufferBytes) {}

// The source gives up its descriptor as -1, which its destructor skips; otherwise both objects
// would close the same one.
CsvRecordReader::CsvRecordReader(CsvRecordReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      delimiter_(other.delimiter_),
      limits_(other.limits_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      end_(other.end_),
      bytes_read_(other.bytes_read_),
      at_start_(other.at_start_),
      input_ended_(other.input_ended_),
      failure_(std::move(other.failure_)),
      record_(std::move(other.record_)),
      field_ends_(std::move(other.field_ends_)),
      line_(other.line_),
      record_line_(other.record_line_),
      quote_line_(other.quote_line_) {}

CsvRecordReader::~CsvRecordReader() {
  if (fd_ >= 0) ::close(fd_);
}

// `kept` must be below the buffer size: a read of zero bytes returns 0 and would pass for the end
// of the input.
std::expected<std::size_t, std::string> CsvRecordReader::read_after(std::size_t kept) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + kept, buffer_.size() - kept);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected("read failed: " + error::IoError::from_errno(errno).message);
    if (got == 0) input_ended_ = true;
    bytes_read_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
}

// Overwrites the buffer from its start, so it may run only when each buffered byte has been
// consumed.
std::expected<bool, std::string> CsvRecordReader::fill() {
  if (input_ended_) return false;
  auto got = read_after(0);
  if (!got) return std::unexpected(std::move(got.error()));
  pos_ = 0;
  end_ = *got;
  return *got > 0;
}

// Runs after bytes are appended, so the record can exceed the limit by at most about one buffer
// before it is refused.
std::expected<void, std::string> CsvRecordReader::check_record_bytes() const {
  if (record_.size() <= limits_.max_record_bytes) return {};
  return std::unexpected("record on line " + std::to_string(record_line_) + " is longer than " +
                         std::to_string(limits_.max_record_bytes) + " bytes; raise " +
                         std::string(limits_.record_bytes_option) + " to read it");
}

std::expected<void, std::string> CsvRecordReader::end_field() {
  if (field_ends_.size() >= limits_.max_fields)
    return std::unexpected("record on line " + std::to_string(record_line_) + " has more than " +
                           std::to_string(limits_.max_fields) + " fields; raise " +
                           std::string(limits_.fields_option) + " to read it");
  // For `a,bc` the record holds "abc" and the ends are 1 and 3; an empty field repeats the end
  // before it.
  field_ends_.push_back(record_.size());
  return {};
}

std::expected<bool, std::string> CsvRecordReader::next() {
  if (!failure_.empty()) return std::unexpected(failure_);
  record_.clear();
  field_ends_.clear();
  const auto fail = [this](std::string text) -> std::expected<bool, std::string> {
    failure_ = std::move(text);
    return std::unexpected(failure_);
  };
  if (at_start_) {
    at_start_ = false;
    // A short first read could split the mark; reading on until three bytes are buffered keeps it whole.
    while (end_ < kByteOrderMark.size() && !input_ended_) {
      auto got = read_after(end_);
      if (!got) return fail(std::move(got.error()));
      end_ += *got;
    }
    // Input shorter than three bytes fails this test and is read as ordinary text.
    if (std::string_view(buffer_.data(), end_).starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
  }

  State state = State::RecordStart;
  for (;;) {
    if (pos_ == end_) {
      auto more = fill();
      if (!more) return fail(std::move(more.error()));
      if (!*more) {
        // Input that ends without a line end still yields its last record: `a,b` gives two fields,
        // and `a,` gives "a" and an empty field.
        if (state == State::RecordStart) return false;
        if (state == State::Quoted)
          return fail("quoted field opened on line " + std::to_string(quote_line_) +
                      " is not closed before the end of the file");
        if (auto ok = end_field(); !ok) return fail(std::move(ok.error()));
        break;
      }
    }
    const char c = buffer_[pos_];
    if (state == State::RecordStart) {
      // Skips blank lines, and also the LF of a CR LF pair whose CR ended the previous record.
      // That LF is counted here, before record_line_ is set.
      if (is_line_end(c)) {
        if (c == '\n') ++line_;
        ++pos_;
        continue;
      }
      state = State::FieldStart;
      record_line_ = line_;
    }
    if (state == State::Quoted) {
      // The run up to the next quote is copied whole.
      const char* from = buffer_.data() + pos_;
      const void* quote = std::memchr(from, '"', end_ - pos_);
      const std::size_t run = quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - from) : end_ - pos_;
      // Line feeds inside quotes belong to the field but still move the line count used in
      // messages.
      line_ += static_cast<std::uint64_t>(std::count(from, from + run, '\n'));
      record_.append(from, run);
      pos_ += run;
      if (auto ok = check_record_bytes(); !ok) return fail(std::move(ok.error()));
      if (quote) {
        ++pos_;
        state = State::QuoteInQuoted;
      }
      continue;
    }
    // `"a""b"` yields a"b. Any other byte after the quote falls through to the tests below, with
    // the quoted part closed.
    if (state == State::QuoteInQuoted && c == '"') {
      ++pos_;
      record_.push_back('"');
      state = State::Quoted;
      continue;
    }
    if (static_cast<std::uint8_t>(c) == delimiter_) {
      ++pos_;
      if (auto ok = end_field(); !ok) return fail(std::move(ok.error()));
      state = State::FieldStart;
      continue;
    }
    if (is_line_end(c)) {
      ++pos_;
      if (auto ok = end_field(); !ok) return fail(std::move(ok.error()));
      if (c == '\n') ++line_;
      break;
    }
    // A quote opens a quoted field only as the field's first byte; in `a"b` it is plain text.
    if (state == State::FieldStart && c == '"') {
      ++pos_;
      quote_line_ = line_;
      state = State::Quoted;
      continue;
    }
    // Unquoted text, or text after a closing quote: taken literally up to the next delimiter or line end.
    // `c` is neither, so the run holds it and the scan starts after it; the part in the buffer is copied whole.
    const char* from = buffer_.data() + pos_;
    const char* run_end = unquoted_run_end(from + 1, buffer_.data() + end_, delimiter_);
    record_.append(from, static_cast<std::size_t>(run_end - from));
    pos_ += static_cast<std::size_t>(run_end - from);
    // Leaving FieldStart makes later quotes literal, so `"ab"c"d` reads as abc"d.
    state = State::Unquoted;
    if (auto ok = check_record_bytes(); !ok) return fail(std::move(ok.error()));
  }

  // Field by field: two invalid halves on either side of a delimiter must not pass as one character. A
  // record all of ASCII has no field to look at.
  if (text::is_ascii(record_)) return true;
  for (std::size_t i = 0; i < field_ends_.size(); ++i) {
    if (auto bad = text::utf8_check(field(i)))
      return fail("field " + std::to_string(i + 1) + " of the record on line " + std::to_string(record_line_) +
                  " is not valid UTF-8: " + text::utf8_error_text(*bad));
  }
  return true;
}

}  // namespace tessel::codec::csv
