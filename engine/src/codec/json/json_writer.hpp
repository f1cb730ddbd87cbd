#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel::codec::json {

// Compact: no white space at all. Pretty: each member or element on its own line, indented by two spaces
// per open level, "key": value; empty containers as "{}" and "[]"; no newline after the document.
enum class JsonLayout : std::uint8_t { Compact, Pretty };

// Appends `text` as a JSON string: '"' and '\' escaped with a backslash, \b \t \n \f \r, other characters
// below 0x20 as \u00xx (lower-case hex), everything else (the solidus, non-ASCII) as it is.
void append_json_string(std::string& out, std::string_view text);
// The shortest decimal that reads back as the same double, with ".0" when integral; null when not finite.
void append_json_f64(std::string& out, double value);

// Writes one metadata document member by member. Writing into memory does not fail.
class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout) : layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member name; its value is written next.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void unsigned_int(std::uint64_t value);
  void signed_int(std::int64_t value);
  void f64(double value);
  void string(std::string_view text);

  const std::string& text() const noexcept { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  void before_value();
  void close(char bracket);
  void newline_indent();

  JsonLayout layout_;
  std::string out_;
  // One entry per open container: whether it has a member yet.
  std::string has_members_;
  bool after_key_ = false;
};

// The member steps of the record writers, one per value kind.
void json_pretty_field_u32(JsonWriter& writer, std::string_view key, std::uint32_t value);
void json_pretty_field_u64(JsonWriter& writer, std::string_view key, std::uint64_t value);
void json_pretty_field_bool(JsonWriter& writer, std::string_view key, bool value);
// A format number below 10, written as its one digit.
void json_pretty_field_digit(JsonWriter& writer, std::string_view key, std::uint8_t value);
void json_pretty_field_option_string(JsonWriter& writer, std::string_view key, const std::optional<std::string>& value);
void json_pretty_field_u32_list(JsonWriter& writer, std::string_view key, std::span<const std::uint32_t> values);
void json_pretty_field_string_map(JsonWriter& writer, std::string_view key,
                                  const std::map<std::string, std::string, std::less<>>& map);
void json_pretty_field_strings(JsonWriter& writer, std::string_view key, std::span<const std::string> values);
void json_pretty_end_object(JsonWriter& writer);
void json_write_field_str(JsonWriter& writer, std::string_view key, std::string_view value);

}  // namespace tessel::codec::json
