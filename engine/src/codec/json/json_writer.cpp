#include "codec/json/json_writer.hpp"

#include <charconv>
#include <cmath>

namespace tessel::codec::json {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Runs of bytes that need no escape are copied whole: most texts have no escape at all.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void append_json_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits that read back, placed as the common JSON writers place them: plain decimals while
  // the point falls within 16 digits of the first one (or at most five zeros follow it), an exponent beyond.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (negative) out += '-';
  if (length <= point && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
}

void JsonWriter::newline_indent() {
  out_ += '\n';
  out_.append(has_members_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back() != 0) out_ += ',';
  has_members_.back() = 1;
  if (layout_ == JsonLayout::Pretty) newline_indent();
}

void JsonWriter::key(std::string_view name) {
  if (has_members_.back() != 0) out_ += ',';
  has_members_.back() = 1;
  if (layout_ == JsonLayout::Pretty) newline_indent();
  append_json_string(out_, name);
  out_ += layout_ == JsonLayout::Pretty ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  has_members_.push_back(0);
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  has_members_.push_back(0);
}

void JsonWriter::close(char bracket) {
  const bool had_members = has_members_.back() != 0;
  has_members_.pop_back();
  if (had_members && layout_ == JsonLayout::Pretty) newline_indent();
  out_ += bracket;
}

void JsonWriter::end_object() { close('}'); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::unsigned_int(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::signed_int(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::f64(double value) {
  before_value();
  append_json_f64(out_, value);
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void json_pretty_field_u32(JsonWriter& writer, std::string_view key, std::uint32_t value) {
  writer.key(key);
  writer.unsigned_int(value);
}

void json_pretty_field_u64(JsonWriter& writer, std::string_view key, std::uint64_t value) {
  writer.key(key);
  writer.unsigned_int(value);
}

void json_pretty_field_bool(JsonWriter& writer, std::string_view key, bool value) {
  writer.key(key);
  writer.boolean(value);
}

void json_pretty_field_digit(JsonWriter& writer, std::string_view key, std::uint8_t value) {
  writer.key(key);
  writer.unsigned_int(value % 10);
}

void json_pretty_field_option_string(JsonWriter& writer, std::string_view key,
                                     const std::optional<std::string>& value) {
  writer.key(key);
  if (value) {
    writer.string(*value);
  } else {
    writer.null();
  }
}

void json_pretty_field_u32_list(JsonWriter& writer, std::string_view key, std::span<const std::uint32_t> values) {
  writer.key(key);
  writer.begin_array();
  for (std::uint32_t value : values) writer.unsigned_int(value);
  writer.end_array();
}

void json_pretty_field_string_map(JsonWriter& writer, std::string_view key,
                                  const std::map<std::string, std::string, std::less<>>& map) {
  writer.key(key);
  writer.begin_object();
  for (const auto& [name, value] : map) {
    writer.key(name);
    writer.string(value);
  }
  writer.end_object();
}

void json_pretty_field_strings(JsonWriter& writer, std::string_view key, std::span<const std::string> values) {
  writer.key(key);
  writer.begin_array();
  for (const std::string& value : values) writer.string(value);
  writer.end_array();
}

void json_pretty_end_object(JsonWriter& writer) { writer.end_object(); }

void json_write_field_str(JsonWriter& writer, std::string_view key, std::string_view value) {
  writer.key(key);
  writer.string(value);
}

}  // namespace tessel::codec::json
