#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tessel::codec::json {

// A read failure of a metadata document: the message and where the reader stood (1-based line; column
// counts the bytes of the line read so far, so 0 before the first byte of a line).
struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 0;

  // "<message> at line <l> column <c>"
  std::string text() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

template <typename T>
using JsonResult = std::expected<T, JsonError>;

// Applies `f` to a successful value (the monadic operations of std::expected are not in every library
// this builds with); an error passes through. `f` may return nothing.
template <typename T, typename F>
auto map_ok(JsonResult<T>&& result, F&& f) {
  using U = std::invoke_result_t<F, T&&>;
  if (!result) return JsonResult<U>(std::unexpect, std::move(result.error()));
  if constexpr (std::is_void_v<U>) {
    f(std::move(*result));
    return JsonResult<void>();
  } else {
    return JsonResult<U>(f(std::move(*result)));
  }
}

// What the next value of the document is, seen from its first character.
enum class JsonToken : std::uint8_t { Null, Bool, Number, String, Array, Object, End, Other };

// Reads metadata documents token by token under the shared rules: white space is space, tab, line feed and
// carriage return; at most 127 arrays or objects are open at once while reading declared values (skipped
// members are not counted); every error carries its position. Strings are checked to be UTF-8 as they are
// read when `check_utf8` is set (documents read from bytes); callers that checked the whole text first
// leave it off.
class JsonReader {
 public:
  static constexpr std::size_t kMaxDepth = 127;

  explicit JsonReader(std::string_view text, bool check_utf8 = true, std::size_t max_depth = kMaxDepth)
      : text_(text), check_utf8_(check_utf8), max_depth_(max_depth) {}

  // Skips white space and names the next value without consuming it.
  JsonToken peek();

  JsonResult<void> read_null();
  JsonResult<bool> read_bool();
  JsonResult<std::string> read_string();
  JsonResult<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view kind_name);
  JsonResult<std::uint8_t> read_u8();
  JsonResult<std::uint32_t> read_u32();
  JsonResult<std::uint64_t> read_u64();
  JsonResult<std::uint64_t> read_usize();
  JsonResult<double> read_f64();
  // True when the next value is null, which is then consumed.
  JsonResult<bool> take_null();

  // Objects: `begin_object`, then `next_key` until it gives none (the closing brace is consumed then); after
  // each key the value is read or skipped. Arrays: `begin_array`, then `next_element` until false.
  JsonResult<void> begin_object(std::string_view expected);
  JsonResult<std::optional<std::string>> next_key();
  JsonResult<void> begin_array(std::string_view expected);
  JsonResult<bool> next_element();

  // The whole next value, discarded; checked for well-formedness but not for depth.
  JsonResult<void> skip_value();
  // After the top-level value: only white space may follow.
  JsonResult<void> finish();

  // "invalid type: <what the next value is>, expected <expected>"; consumes the value to describe it.
  JsonError invalid_type(std::string_view expected);
  JsonError error(std::string message) const;
  // An error at the position of the byte about to be read rather than the last one read.
  JsonError error_here(std::string message) const;

  std::size_t depth() const noexcept { return depth_; }

 private:
  struct Number {
    bool is_float = false;
    bool negative = false;
    std::uint64_t magnitude = 0;  // when !is_float
    double value = 0;
  };

  void skip_ws();
  bool at_end() const noexcept { return pos_ >= text_.size(); }
  char current() const noexcept { return text_[pos_]; }
  void advance() noexcept;
  JsonResult<void> expect_literal(std::string_view literal);
  JsonResult<Number> parse_number();
  JsonResult<void> parse_string_into(std::string* out);
  JsonResult<void> enter();
  JsonResult<std::string> describe_next();
  JsonResult<void> skip_string();
  JsonResult<void> skip_member_name();
  JsonResult<void> after_value_in_container(char close, bool& first);

  std::string_view text_;
  bool check_utf8_ = true;
  // Text this program wrote itself is re-read without the limit that guards outside input.
  std::size_t max_depth_ = kMaxDepth;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  std::size_t depth_ = 0;
  // Per open container (by depth), whether its first member is still to come.
  std::string first_flags_;
};

}  // namespace tessel::codec::json
