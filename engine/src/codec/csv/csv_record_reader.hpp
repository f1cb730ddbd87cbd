#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// A streaming reader of delimited text records: one delimiter byte, double-quote quoting with a doubled quote
// standing for one quote, no escape character, no comment lines, records of any field count, no header handling.
// A record ends at LF, CR or CR LF outside quotes; blank lines hold no record. A leading UTF-8 byte-order mark is
// skipped. The reader holds one input buffer and the bytes of the current record, both bounded, so a hostile
// file (one endless field, a million columns, binary noise) ends with an error instead of exhausting memory.
namespace tessel::codec::csv {

// The ceilings of one record. The texts of their refusals name `limit_option`, the setting a caller raises.
struct CsvLimits {
  std::size_t max_record_bytes = std::size_t{32} << 20;
  std::size_t max_fields = 100'000;
  std::string_view record_bytes_option = "max_record_bytes";
  std::string_view fields_option = "max_fields";
};

class CsvRecordReader {
 public:
  // Takes ownership of `fd`, an open descriptor read from its current position; it is closed on destruction.
  CsvRecordReader(int fd, std::uint8_t delimiter, CsvLimits limits);

  // Reads the records of `bytes`, a piece of a file cut where a line ends, starting in it at a record's
  // start on line `first_line` (no byte-order mark is looked for). The records read are those that start
  // before `stop_at`; the last may run past it. `input_ends`: `bytes` run to the end of the file, so a record
  // they end in is complete; otherwise such a record is cut short (`cut_short`), for a longer piece to
  // read. `bytes` must outlive the reader.
  struct Piece {
    std::string_view bytes;
    std::size_t stop_at;
    std::uint64_t first_line;
    bool input_ends;
  };
  CsvRecordReader(Piece piece, std::uint8_t delimiter, CsvLimits limits);
  CsvRecordReader(const CsvRecordReader&) = delete;
  CsvRecordReader& operator=(const CsvRecordReader&) = delete;
  CsvRecordReader(CsvRecordReader&& other) noexcept;
  CsvRecordReader& operator=(CsvRecordReader&&) = delete;
  ~CsvRecordReader();

  // Reads the next record: true when one was read, false at the end of the input, or the reason the input is
  // not a well-formed file. After a failure the reader stays failed.
  std::expected<bool, std::string> next();

  // The fields of the record `next` read last; valid until the next call.
  std::size_t field_count() const noexcept { return field_ends_.size(); }
  std::string_view field(std::size_t i) const noexcept {
    const std::size_t begin = i == 0 ? 0 : field_ends_[i - 1];
    return std::string_view(record_).substr(begin, field_ends_[i] - begin);
  }
  // The record's field bytes back to back, and where each field ends in them.
  std::string_view record_bytes() const noexcept { return record_; }
  const std::vector<std::size_t>& field_ends() const noexcept { return field_ends_; }

  std::uint8_t delimiter() const noexcept { return delimiter_; }
  const CsvLimits& limits() const noexcept { return limits_; }

  // The bytes of the input read into records so far (a byte-order mark included).
  std::uint64_t bytes_taken() const noexcept { return bytes_read_ - (end_ - pos_); }

  // Of a reader of a piece: where in it the records read so far end, the line there, and whether the last
  // `next` ended because the piece ended inside a record.
  std::size_t position() const noexcept { return pos_; }
  std::uint64_t line() const noexcept { return line_; }
  bool cut_short() const noexcept { return cut_short_; }

  // Of a reader of a descriptor, for reading the rest of the input in pieces: the bytes it holds past the
  // last record read (handed over, the reader holds none after), and the input's next bytes, at most
  // `max_bytes` of them appended to `into` (0 at the end of the input). The reader reads no record after.
  std::string take_buffered();
  std::expected<std::size_t, std::string> read_raw(std::string& into, std::size_t max_bytes);

 private:
  // Reads at most `max_bytes` of the input into `into`: the count read, 0 at the end of the input.
  std::expected<std::size_t, std::string> read_into(char* into, std::size_t max_bytes);
  // Reads into the buffer after its first `kept` bytes: the count read, 0 at the end of the input.
  std::expected<std::size_t, std::string> read_after(std::size_t kept);
  // Refills the buffer; false at the end of the input.
  std::expected<bool, std::string> fill();
  std::expected<void, std::string> end_field();
  std::expected<void, std::string> check_record_bytes() const;

  int fd_ = -1;
  std::uint8_t delimiter_;
  CsvLimits limits_;
  std::vector<char> buffer_;
  // The bytes read from: the buffer's, or a piece's.
  const char* data_ = nullptr;
  std::size_t stop_at_ = SIZE_MAX;
  // Reading a piece that does not run to the end of the input.
  bool piece_continues_ = false;
  bool cut_short_ = false;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // Every byte read from the descriptor so far.
  std::uint64_t bytes_read_ = 0;
  bool at_start_ = true;
  bool input_ended_ = false;
  std::string failure_;
  // The current record's field bytes back to back; field i ends at field_ends_[i].
  std::string record_;
  std::vector<std::size_t> field_ends_;
  // Lines are counted at LF; messages name the line a record starts on, and the line an unclosed quote opened on.
  std::uint64_t line_ = 1;
  std::uint64_t record_line_ = 1;
  std::uint64_t quote_line_ = 1;
};

}  // namespace tessel::codec::csv
