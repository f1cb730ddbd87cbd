#include "server/core/json_length.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/deferred_rows.hpp"

namespace ferrule::core {
namespace {

// Counts the bytes the library's serializer writes, for the values whose text is not worked out here.
struct CountingAdapter : nlohmann::detail::output_adapter_protocol<char> {
  std::uint64_t count = 0;
  void write_character(char) override { ++count; }
  void write_characters(const char*, std::size_t length) override { count += length; }
};

std::uint64_t serializer_length(const nlohmann::json& value) {
  auto counter = std::make_shared<CountingAdapter>();
  nlohmann::detail::serializer<nlohmann::json> serializer(counter, ' ', nlohmann::json::error_handler_t::replace);
  serializer.dump(value, false, false, 0);
  return counter->count;
}

// The length of a well-formed UTF-8 sequence starting at `at`, or 0 when the bytes there are not one (an
// overlong form, a surrogate, a code point past U+10FFFF, a stray or missing continuation byte).
std::size_t utf8_sequence_length(const unsigned char* text, std::size_t at, std::size_t size) {
  const unsigned char lead = text[at];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (size - at < length) return 0;
  if (text[at + 1] < low || text[at + 1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (text[at + k] < 0x80 || text[at + k] > 0xBF) return 0;
  }
  return length;
}

// What each kind of byte costs in a string's text. In a value's own compact text a string takes its two quotes,
// two bytes for each short escape and six for the other control characters; written inside the JSON string
// literal that carries a whole document, each of those escapes is escaped once more (a quote becomes four
// bytes, a line feed three, another control character seven). Multi-byte characters stay as they are.
struct Escaping {
  std::uint64_t quotes;
  std::uint64_t quote_or_backslash;
  std::uint64_t short_control;
  std::uint64_t other_control;
};
constexpr Escaping kCompactText{2, 2, 2, 6};
constexpr Escaping kEmbeddedText{4, 4, 3, 7};

std::uint64_t escaped_length(std::string_view text, const Escaping& escaping);

// A string that is not valid UTF-8 is left to the serializer, whose replacement of the bad bytes this does not
// repeat; the replaced text is valid UTF-8, and its own literal, less that literal's quotes, is its embedded form.
std::uint64_t replaced_length(std::string_view text, const Escaping& escaping) {
  if (&escaping == &kCompactText) return serializer_length(nlohmann::json(std::string(text)));
  return escaped_length(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                        kCompactText) -
         2;
}

// Eight bytes of a letter: the padding of a word that holds the last few bytes of a string.
constexpr std::uint64_t kPlainWord = 0x0101010101010101ULL * 'a';

// How many bytes from `at` go as plain text at once: the next eight, or the shorter rest of the string (most of
// a short name or path, read as one word padded with a letter, which needs no care), up to the first byte in
// them that needs care; 0 when the byte at `at` does.
inline std::size_t plain_run(const unsigned char* bytes, std::size_t at, std::size_t size) {
  static_assert(std::endian::native == std::endian::little, "the first byte in memory is the word's lowest");
  std::uint64_t word = kPlainWord;
  std::size_t run = 8;
  if (size - at >= 8) {
    std::memcpy(&word, bytes + at, 8);
  } else if (size >= 8) {
    // The string's last eight bytes, of which those before `at` were read already: shifted out, and the top
    // of the word padded. Most names and paths end so, a few bytes past a whole word.
    run = size - at;
    std::uint64_t last = 0;
    std::memcpy(&last, bytes + size - 8, 8);
    const std::size_t shift = 8 * (8 - run);
    word = (last >> shift) | (kPlainWord << (64 - shift));
  } else if (size - at >= 4) {
    // Four to seven bytes (the short names and ids of most rows) as two fixed reads of four: the first four,
    // then the last four in the word's top half. The bytes both read were clean in the first half if the
    // first mark lies in the second, so that mark is where the string first needs care.
    run = size - at;
    const std::uint64_t first = first_byte_needing_care(head_and_last_halves(reinterpret_cast<const char*>(bytes + at), run));
    if (first == 0) return run;
    const std::size_t byte = static_cast<std::size_t>(std::countr_zero(first)) / 8;
    return byte < 4 ? byte : run - 8 + byte;
  } else {
    run = size - at;
    // Byte by byte into the padded word: a copy of a varying few bytes would be a call.
    for (std::size_t k = 0; k < run; ++k) {
      word = (word & ~(std::uint64_t{0xFF} << (8 * k))) | (std::uint64_t{bytes[at + k]} << (8 * k));
    }
  }
  const std::uint64_t first = first_byte_needing_care(word);
  if (first == 0) return run;
  return std::min<std::size_t>(run, static_cast<std::size_t>(std::countr_zero(first)) / 8);
}

// How many bytes from `at` need no care: all up to the first that does, or to the end. Long texts (a row's
// cells, a preview written into its text block) are mostly plain, so they are compared sixteen bytes at a time
// where the processor can, and the rest a word at a time.
inline std::size_t plain_span(const unsigned char* bytes, std::size_t at, std::size_t size) {
  // Eight to fifteen bytes (the ids and names most rows hold, measured once for each cell of a result): the
  // first eight and the last eight as two words. The bytes both words hold are clean in the first when its
  // test finds nothing, so the second word's first mark is where the text first needs care.
  if (const std::size_t rest = size - at; rest >= 8 && rest < 16) {
#if defined(__SSE2__)
    // Both words as one block: mark k of its upper half stands for byte `rest - 16 + k`.
    const unsigned marks = bytes_needing_care(head_and_last_words(reinterpret_cast<const char*>(bytes + at), rest));
    if (marks == 0) return rest;
    const std::size_t byte = static_cast<std::size_t>(std::countr_zero(marks));
    return byte < 8 ? byte : rest - 16 + byte;
#else
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, 8);
    if (const std::uint64_t first = first_byte_needing_care(word)) {
      return static_cast<std::size_t>(std::countr_zero(first)) / 8;
    }
    std::memcpy(&word, bytes + size - 8, 8);
    const std::uint64_t first = first_byte_needing_care(word);
    return first == 0 ? rest : rest - 8 + static_cast<std::size_t>(std::countr_zero(first)) / 8;
#endif
  }
  const std::size_t start = at;
#if defined(__SSE2__)
  // One bit for each of the sixteen bytes from `from` that needs care.
  const auto marks_at = [&](std::size_t from) {
    return bytes_needing_care(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from)));
  };
  while (size - at >= 16) {
    const unsigned marks = marks_at(at);
    if (marks != 0) return at - start + static_cast<std::size_t>(std::countr_zero(marks));
    at += 16;
  }
  if (at < size && size >= 16) {
    // The last sixteen bytes, of which those before `at` were read already.
    const unsigned marks = marks_at(size - 16) >> (16 - (size - at));
    if (marks != 0) return at - start + static_cast<std::size_t>(std::countr_zero(marks));
    return size - start;
  }
#endif
  while (at < size) {
    const std::size_t run = plain_run(bytes, at, size);
    at += run;
    if (run < 8) break;  // the byte at `at` needs care, or the text ended
  }
  return at - start;
}

std::uint64_t escaped_length(std::string_view text, const Escaping& escaping) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::uint64_t length = escaping.quotes;
  for (std::size_t at = 0; at < size;) {
    if (const std::size_t run = plain_span(bytes, at, size)) {
      length += run;
      at += run;
      continue;
    }
    const unsigned char byte = bytes[at];
    if (byte >= 0x80) {
      const std::size_t sequence = utf8_sequence_length(bytes, at, size);
      if (sequence == 0) return replaced_length(text, escaping);
      length += sequence;
      at += sequence;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      length += escaping.quote_or_backslash;
    } else if (byte == '\b' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r') {
      length += escaping.short_control;
    } else if (byte < 0x20) {
      length += escaping.other_control;
    } else {
      length += 1;
    }
    ++at;
  }
  return length;
}

template <typename Integer>
std::uint64_t integer_length(Integer number) {
  char digits[24];
  return static_cast<std::uint64_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
}

// Adds to `used` and stops once it passes `limit`; `used` then only says "past the limit".
class Walk {
 public:
  explicit Walk(std::uint64_t limit, const DeferredAt* deferred = nullptr, const Escaping& escaping = kCompactText)
      : limit_(limit), deferred_(deferred), escaping_(escaping) {}

  std::uint64_t used() const { return used_; }

  // False once the limit is passed.
  bool add(const nlohmann::json& value) {
    if (deferred_ != nullptr && &value == deferred_->at) return add_rows(*deferred_->rows);
    switch (value.type()) {
      case nlohmann::json::value_t::object: {
        if (!grow(value.empty() ? 2 : 1 + value.size())) return false;  // braces and the commas between members
        for (const auto& [name, member] : value.items()) {
          if (!grow(text_length(name) + 1) || !add(member)) return false;
        }
        return true;
      }
      case nlohmann::json::value_t::array: {
        if (!grow(value.empty() ? 2 : 1 + value.size())) return false;  // brackets and the commas between items
        for (const nlohmann::json& item : value) {
          if (!add(item)) return false;
        }
        return true;
      }
      case nlohmann::json::value_t::string:
        return grow(text_length(value.get_ref<const std::string&>()));
      case nlohmann::json::value_t::boolean:
        return grow(value.get<bool>() ? 4 : 5);
      case nlohmann::json::value_t::null:
      case nlohmann::json::value_t::discarded:
        return grow(4);
      case nlohmann::json::value_t::number_integer:
        return grow(integer_length(value.get<std::int64_t>()));
      case nlohmann::json::value_t::number_unsigned:
        return grow(integer_length(value.get<std::uint64_t>()));
      default:  // floats (the library's shortest round-trip form) and binary values
        return grow(serializer_length(value));
    }
  }

 private:
  // The rows as the array they stand for. A row that would pass the limit is walked as JSON, so the walk
  // stops at the very byte the walk of the written array stops at.
  bool add_rows(const DeferredRows& rows) {
    // Within the limit whole, the rows add what their source says they take.
    if (&escaping_ == &kCompactText) {
      const std::uint64_t whole = rows.rows_length();
      if (whole <= limit_ - used_) {
        used_ += whole;
        return true;
      }
    }
    const std::uint64_t count = rows.size();
    if (!grow(count == 0 ? 2 : 1 + count)) return false;
    for (std::uint64_t k = 0; k < count; ++k) {
      // A row's known length is that of its compact text; inside a literal its strings cost more.
      if (&escaping_ != &kCompactText) {
        if (!add(deferred_->row(k))) return false;
        continue;
      }
      const std::uint64_t length = rows.row_length(k);
      if (length <= limit_ - used_) {
        used_ += length;
        continue;
      }
      return add(rows.row(k));
    }
    return true;
  }

  std::uint64_t text_length(const std::string& text) const {
    return escaped_length(text, escaping_);
  }

  bool grow(std::uint64_t bytes) {
    used_ = bytes > std::numeric_limits<std::uint64_t>::max() - used_ ? std::numeric_limits<std::uint64_t>::max()
                                                                      : used_ + bytes;
    return used_ <= limit_;
  }

  std::uint64_t limit_;
  const DeferredAt* deferred_;
  const Escaping& escaping_;
  std::uint64_t used_ = 0;
};

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Walk's steps, and so its stopping byte, with the whole length of each value kept once known: a value that
// fits in what is left of the limit is passed over in one step, which is what walking it would add.
class RememberingWalk {
 public:
  RememberingWalk(std::uint64_t limit, const DeferredAt* deferred, WholeLengths& memory)
      : limit_(limit), deferred_(deferred), memory_(memory) {}

  std::uint64_t used() const { return used_; }

  bool add(const nlohmann::json& value) {
    const std::uint64_t whole = whole_length(value);
    if (whole <= limit_ - used_) {
      used_ += whole;
      return true;
    }
    if (deferred_ != nullptr && &value == deferred_->at) return add_rows();
    switch (value.type()) {
      case nlohmann::json::value_t::object: {
        if (!grow(value.empty() ? 2 : 1 + value.size())) return false;
        for (const auto& [name, member] : value.items()) {
          if (!grow(escaped_length(name, kCompactText) + 1) || !add(member)) return false;
        }
        return true;
      }
      case nlohmann::json::value_t::array: {
        if (!grow(value.empty() ? 2 : 1 + value.size())) return false;
        for (const nlohmann::json& item : value) {
          if (!add(item)) return false;
        }
        return true;
      }
      default:  // a scalar goes in one step, and this one passes the limit
        return grow(whole);
    }
  }

 private:
  std::uint64_t whole_length(const nlohmann::json& value) {
    if (const auto known = memory_.find(&value); known != memory_.end()) return known->second;
    std::uint64_t length = 0;
    if (deferred_ != nullptr && &value == deferred_->at) {
      length = deferred_->rows->rows_length();
    } else if (value.is_object()) {
      length = value.empty() ? 2 : 1 + value.size();
      for (const auto& [name, member] : value.items()) {
        length = saturating_sum(length, saturating_sum(escaped_length(name, kCompactText) + 1, whole_length(member)));
      }
    } else if (value.is_array()) {
      length = value.empty() ? 2 : 1 + value.size();
      for (const nlohmann::json& item : value) length = saturating_sum(length, whole_length(item));
    } else {
      Walk walk(std::numeric_limits<std::uint64_t>::max());
      walk.add(value);
      length = walk.used();
    }
    memory_.emplace(&value, length);
    return length;
  }

  // As Walk::add_rows: a row that would pass the limit is walked as JSON.
  bool add_rows() {
    const DeferredRows& rows = *deferred_->rows;
    if (const std::uint64_t whole = rows.rows_length(); whole <= limit_ - used_) {
      used_ += whole;
      return true;
    }
    const std::uint64_t count = rows.size();
    if (!grow(count == 0 ? 2 : 1 + count)) return false;
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint64_t length = rows.row_length(k);
      if (length <= limit_ - used_) {
        used_ += length;
        continue;
      }
      return add(deferred_->row(k));
    }
    return true;
  }

  bool grow(std::uint64_t bytes) {
    used_ = saturating_sum(used_, bytes);
    return used_ <= limit_;
  }

  std::uint64_t limit_;
  const DeferredAt* deferred_;
  WholeLengths& memory_;
  std::uint64_t used_ = 0;
};

std::string library_compact_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Writes a value's compact text and gives up once the text passes `limit` (holding at most the limit and one
// plain run more). A string's runs that need no escape are appended whole; a string that is not valid UTF-8 is
// left to the library, whose replacement of the bad bytes this does not repeat.
//
// Embedded, the text is written as it lies inside the JSON string literal of a text block that carries it: each
// quote and backslash the compact text holds is escaped once more, in the same pass.
//
// A string `at` inside the value may stand for text already written as the inside of its literal (`written`):
// that text goes in its place as it stands.
class Writer {
 public:
  explicit Writer(std::uint64_t limit, std::string start = {}, TextForm form = TextForm::compact)
      : limit_(limit), out_(std::move(start)), embedded_(form == TextForm::embedded) {}

  std::string& text() { return out_; }

  void write_in_place_of(const nlohmann::json* at, std::string_view written) {
    written_at_ = at;
    written_ = written;
  }

  // A string's text on its own: a member name, or a string the caller holds outside any JSON value.
  bool add_text(std::string_view text) { return add_string(text); }
  // The inside of a string's literal: its text escaped, without the quotes around it.
  bool add_bare_text(std::string_view text) { return add_string(text, true); }

  // False once the text passes the limit.
  bool add(const nlohmann::json& value) {
    if (&value == written_at_) {
      out_ += '"';
      out_ += written_;
      out_ += '"';
      return within();
    }
    switch (value.type()) {
      case nlohmann::json::value_t::object: {
        out_ += '{';
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
          if (!first) out_ += ',';
          first = false;
          if (!add_string(name)) return false;
          out_ += ':';
          if (!add(member)) return false;
        }
        out_ += '}';
        return within();
      }
      case nlohmann::json::value_t::array: {
        out_ += '[';
        bool first = true;
        for (const nlohmann::json& item : value) {
          if (!first) out_ += ',';
          first = false;
          if (!add(item)) return false;
        }
        out_ += ']';
        return within();
      }
      case nlohmann::json::value_t::string:
        return add_string(value.get_ref<const std::string&>());
      case nlohmann::json::value_t::boolean:
        out_ += value.get<bool>() ? "true" : "false";
        return within();
      case nlohmann::json::value_t::null:
        out_ += "null";
        return within();
      case nlohmann::json::value_t::number_integer:
        return add_integer(value.get<std::int64_t>());
      case nlohmann::json::value_t::number_unsigned:
        return add_integer(value.get<std::uint64_t>());
      default:  // floats (the library's shortest round-trip form), binary and discarded values
        add_library_text(library_compact_text(value));
        return within();
    }
  }

 private:
  bool within() const { return out_.size() <= limit_; }

  void quote() {
    if (embedded_) out_ += '\\';
    out_ += '"';
  }

  // Text the library wrote (valid UTF-8), in this writer's form.
  void add_library_text(const std::string& text) {
    if (!embedded_) {
      out_ += text;
      return;
    }
    Writer literal(std::numeric_limits<std::uint64_t>::max());
    literal.add_string(text);
    out_.append(literal.text(), 1, literal.text().size() - 2);
  }

  // Between its quotes unless `bare`.
  bool add_string(std::string_view text, bool bare = false) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t mark = out_.size();
    if (!bare) quote();
    std::size_t run_start = 0;
    for (std::size_t at = 0; at < size;) {
      if (const std::size_t run = plain_span(bytes, at, size)) {
        at += run;
        continue;
      }
      const unsigned char byte = bytes[at];
      if (byte >= 0x80) {
        const std::size_t sequence = utf8_sequence_length(bytes, at, size);
        if (sequence == 0) {
          out_.resize(mark);
          std::string library = library_compact_text(nlohmann::json(std::string(text)));
          if (bare) library = library.substr(1, library.size() - 2);
          add_library_text(library);
          return within();
        }
        at += sequence;
        continue;
      }
      if (byte >= 0x20 && byte != '"' && byte != '\\') {
        ++at;
        continue;
      }
      out_.append(text.data() + run_start, at - run_start);
      if (!within()) return false;
      out_ += embedded_ ? "\\\\" : "\\";
      switch (byte) {
        case '"': quote(); break;
        case '\\': out_ += embedded_ ? "\\\\" : "\\"; break;
        case '\b': out_ += 'b'; break;
        case '\f': out_ += 'f'; break;
        case '\n': out_ += 'n'; break;
        case '\r': out_ += 'r'; break;
        case '\t': out_ += 't'; break;
        default: {
          constexpr char kHex[] = "0123456789abcdef";
          const char escape[] = {'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
          out_.append(escape, sizeof escape);
        }
      }
      run_start = ++at;
    }
    out_.append(text.data() + run_start, size - run_start);
    if (!bare) quote();
    return within();
  }

  template <typename Integer>
  bool add_integer(Integer number) {
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    return within();
  }

  std::uint64_t limit_;
  std::string out_;
  bool embedded_;
  const nlohmann::json* written_at_ = nullptr;
  std::string_view written_;
};

}  // namespace

std::optional<std::string> json_compact_text_upto(const nlohmann::json& value, std::uint64_t limit) {
  Writer writer(limit);
  if (!writer.add(value)) return std::nullopt;
  return std::move(writer.text());
}

std::optional<std::string> json_compact_text_upto(const nlohmann::json& value, std::uint64_t limit,
                                                  const nlohmann::json* at, std::string_view written) {
  Writer writer(limit);
  writer.write_in_place_of(at, written);
  if (!writer.add(value)) return std::nullopt;
  return std::move(writer.text());
}

void append_json_text(std::string& out, const nlohmann::json& value, TextForm form) {
  Writer writer(std::numeric_limits<std::uint64_t>::max(), std::move(out), form);
  writer.add(value);
  out = std::move(writer.text());
}

void append_json_string_text(std::string& out, std::string_view text, TextForm form) {
  Writer writer(std::numeric_limits<std::uint64_t>::max(), std::move(out), form);
  writer.add_text(text);
  out = std::move(writer.text());
}

void append_json_literal_inside(std::string& out, std::string_view text) {
  Writer writer(std::numeric_limits<std::uint64_t>::max(), std::move(out));
  writer.add_bare_text(text);
  out = std::move(writer.text());
}

std::string json_compact_text(const nlohmann::json& value) {
  return *json_compact_text_upto(value, std::numeric_limits<std::uint64_t>::max());
}

std::uint64_t json_serialized_len(const nlohmann::json& value) {
  return json_serialized_len_upto(value, std::numeric_limits<std::uint64_t>::max());
}

std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit) {
  Walk walk(limit);
  walk.add(value);
  return walk.used();
}

std::uint64_t json_serialized_len(const nlohmann::json& value, const DeferredAt& deferred) {
  return json_serialized_len_upto(value, std::numeric_limits<std::uint64_t>::max(), deferred);
}

std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt& deferred) {
  Walk walk(limit, &deferred);
  walk.add(value);
  return walk.used();
}

std::uint64_t json_serialized_len_upto(const nlohmann::json& value, std::uint64_t limit, const DeferredAt* deferred,
                                       WholeLengths& memory) {
  RememberingWalk walk(limit, deferred, memory);
  walk.add(value);
  return walk.used();
}

std::uint64_t json_text_literal_len_upto(const nlohmann::json& value, std::uint64_t limit) {
  // The literal's own quotes, then the text: numbers, literals and punctuation need no second escape.
  if (limit < 2) return limit + 1;
  Walk walk(limit - 2, nullptr, kEmbeddedText);
  walk.add(value);
  return walk.used() + 2;
}

std::size_t json_plain_prefix(std::string_view text) {
  return plain_span(reinterpret_cast<const unsigned char*>(text.data()), 0, text.size());
}

std::uint64_t json_string_len(const std::string& text) { return escaped_length(text, kCompactText); }

std::uint64_t json_unsigned_len(std::uint64_t number) { return integer_length(number); }
std::uint64_t json_signed_len(std::int64_t number) { return integer_length(number); }

std::uint64_t json_form_len(const nlohmann::json& value, TextForm form, const DeferredAt* deferred) {
  Walk walk(std::numeric_limits<std::uint64_t>::max(), deferred, form == TextForm::compact ? kCompactText : kEmbeddedText);
  walk.add(value);
  return walk.used();
}

std::uint64_t json_form_string_len(std::string_view text, TextForm form) {
  return escaped_length(text, form == TextForm::compact ? kCompactText : kEmbeddedText);
}

}  // namespace ferrule::core
