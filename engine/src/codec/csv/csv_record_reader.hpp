#pragma once

#include <cstddef>
#include <cstdint>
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

  // The bytes of the input read into records so far (a byte-order mark included).
  std::uint64_t bytes_taken() const noexcept { return bytes_read_ - (end_ - pos_); }

 private:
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
