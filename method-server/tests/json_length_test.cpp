#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "server/core/json_length.hpp"

namespace ferrule::core {
namespace {

struct LengthCase {
  std::string name;
  nlohmann::json value;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class SerializedLength : public ::testing::TestWithParam<LengthCase> {};

// The walk agrees with what the library's own compact dump writes, and a walk bounded anywhere from nothing to
// past the end answers the length when it fits and some number past the bound when it does not.
TEST_P(SerializedLength, MatchesTheWrittenTextAtEveryBound) {
  const nlohmann::json& value = GetParam().value;
  const std::uint64_t written = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  ASSERT_EQ(json_serialized_len(value), written);
  for (std::uint64_t limit = 0; limit <= written + 2; ++limit) {
    const std::uint64_t bounded = json_serialized_len_upto(value, limit);
    if (written <= limit) {
      ASSERT_EQ(bounded, written) << "limit " << limit;
    } else {
      ASSERT_GT(bounded, limit) << "limit " << limit;
    }
  }
}

// The same value written as a text content block carries it: its compact text held in a JSON string, each of
// the text's quotes and escapes escaped once more.
TEST_P(SerializedLength, MeasuresTheTextAsAStringLiteralAtEveryBound) {
  const nlohmann::json& value = GetParam().value;
  const auto compact = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  const std::uint64_t written = compact(nlohmann::json(compact(value))).size();
  for (std::uint64_t limit = 0; limit <= written + 2; ++limit) {
    const std::uint64_t bounded = json_text_literal_len_upto(value, limit);
    if (written <= limit) {
      ASSERT_EQ(bounded, written) << "limit " << limit;
    } else {
      ASSERT_GT(bounded, limit) << "limit " << limit;
    }
  }
  ASSERT_EQ(json_text_literal_len_upto(value, std::numeric_limits<std::uint64_t>::max()), written);
}

// The writer's text is the library's compact dump, byte for byte.
TEST_P(SerializedLength, WritesTheLibrarysCompactText) {
  const nlohmann::json& value = GetParam().value;
  const auto compact = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  EXPECT_EQ(json_compact_text(value), compact(value));
  const nlohmann::json carried{{"content", {{{"type", "text"}, {"text", compact(value)}}}}, {"value", value}};
  EXPECT_EQ(json_compact_text(carried), compact(carried));
}

// Written embedded, the text is the library's compact dump as the JSON string literal of a text block holds it
// (that dump dumped once more, less the literal's quotes): a transport puts it there as it stands. A string on
// its own, and the inside of a literal, the same way.
TEST_P(SerializedLength, WritesTheTextAsAStringLiteralHoldsIt) {
  const nlohmann::json& value = GetParam().value;
  const auto compact = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  const auto inside = [&](const std::string& text) {
    const std::string literal = compact(nlohmann::json(text));
    return literal.substr(1, literal.size() - 2);
  };
  std::string embedded = "[";
  append_json_text(embedded, value, TextForm::embedded);
  EXPECT_EQ(embedded, "[" + inside(compact(value)));
  std::string compact_text;
  append_json_text(compact_text, value, TextForm::compact);
  EXPECT_EQ(compact_text, compact(value));
  std::string literal_inside = "<";
  append_json_literal_inside(literal_inside, compact(value));
  EXPECT_EQ(literal_inside, "<" + inside(compact(value)));
  if (value.is_array()) {
    for (const nlohmann::json& item : value) {
      if (!item.is_string()) continue;
      std::string text;
      append_json_string_text(text, item.get_ref<const std::string&>(), TextForm::embedded);
      EXPECT_EQ(text, inside(compact(item)));
    }
  }
}

// A string inside a message written from text already escaped goes out as that text stands, and the rest of
// the message as the library writes it; a bound that the whole passes answers nothing.
TEST_P(SerializedLength, WritesAStringFromItsEscapedText) {
  const nlohmann::json& value = GetParam().value;
  const auto compact = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  const std::string document = compact(value);
  nlohmann::json message{{"id", 1}, {"result", {{"content", {{{"text", ""}, {"type", "text"}}}}, {"value", value}}}};
  std::string escaped;
  append_json_text(escaped, value, TextForm::embedded);
  const nlohmann::json* at = &message["result"]["content"][0]["text"];
  const auto written = json_compact_text_upto(message, std::numeric_limits<std::uint64_t>::max(), at, escaped);
  nlohmann::json reference = message;
  reference["result"]["content"][0]["text"] = document;
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, compact(reference));
  EXPECT_FALSE(json_compact_text_upto(message, written->size() - 1, at, escaped));
}

// A walk that remembers whole lengths stops at the very number the plain walk stops at, under every bound, in
// whichever order the bounds come (callers order members by these numbers, so "past the bound" is not enough).
TEST_P(SerializedLength, RememberingWalkStopsWhereThePlainWalkStops) {
  const nlohmann::json& value = GetParam().value;
  const std::uint64_t written = json_serialized_len(value);
  for (const bool rising : {true, false}) {
    WholeLengths memory;
    for (std::uint64_t step = 0; step <= written + 2; ++step) {
      const std::uint64_t limit = rising ? step : written + 2 - step;
      ASSERT_EQ(json_serialized_len_upto(value, limit, nullptr, memory), json_serialized_len_upto(value, limit))
          << (rising ? "rising" : "falling") << " limit " << limit;
    }
  }
}

std::string every_control_character() {
  std::string text;
  for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c);
  return text + "\x7f";
}

// Plain text of 40 bytes with `inserted` at each position in turn: what needs care before, inside and after a
// block of sixteen bytes, and in the shorter rest past the last whole block.
nlohmann::json at_every_position(const std::string& inserted) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  nlohmann::json texts = nlohmann::json::array();
  for (std::size_t at = 0; at <= plain.size(); ++at) texts.push_back(plain.substr(0, at) + inserted + plain.substr(at));
  return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Json, SerializedLength,
    ::testing::Values(
        LengthCase{"null", nullptr}, LengthCase{"booleans", {true, false}},
        LengthCase{"integers", {0, -1, 10, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()}},
        LengthCase{"floats", {1.0, 0.1, -0.0, 1e23, 5e-324, 123456.789, std::nan(""), INFINITY}},
        LengthCase{"empty_containers", {nlohmann::json::object(), nlohmann::json::array(), ""}},
        LengthCase{"escapes", "quote \" backslash \\ slash / " + every_control_character()},
        // Long plain runs with what needs escaping at every position of an eight-byte word.
        LengthCase{"escapes_across_words", {"abcdefg\"hijklmn\\opqrstu\x1fvwxyz01\x7f" "23456789\u00e9",
                                            "0123456\n", "01234567\t", "\r0123456789abcdef"}},
        // Strings shorter than a word, and the short rest after whole words, plain or ending in what needs
        // escaping or in a multi-byte character.
        LengthCase{"short_rests", {"a", "src/", "src/a.c", "src/main.cpp", "engine/src/x", "ab\"", "abcdefghij\\",
                                   "abcdefgh\x01", "abcdefghijklmn\u00e9", "\u20ac", "abcdefghi\U0001F600",
                                   "abcdefgh\x7f", "abc\x1f" "def"}},
        LengthCase{"quote_at_every_position", at_every_position("\"")},
        LengthCase{"backslash_at_every_position", at_every_position("\\")},
        LengthCase{"controls_at_every_position", at_every_position(std::string("\n\x01\x1f", 3))},
        LengthCase{"plain_edges_at_every_position", at_every_position(" \x7f~!")},
        LengthCase{"utf8_at_every_position", at_every_position("\u00e9\U0001F600")},
        LengthCase{"bad_byte_at_every_position", at_every_position(std::string("\xff"))},
        LengthCase{"utf8_of_every_length", "\u00e9 \u20ac \U0001F600 \u07ff \uffff \U0010FFFF"},
        // Bytes that are not UTF-8: each is replaced in the text, and the length is the replaced text's.
        LengthCase{"stray_continuation", std::string("a\x80z")},
        LengthCase{"overlong_form", std::string("\xc0\xaf")},
        LengthCase{"surrogate", std::string("\xed\xa0\x80")},
        LengthCase{"past_the_last_code_point", std::string("\xf4\x90\x80\x80")},
        LengthCase{"cut_short_at_the_end", std::string("ok \xe2\x82")},
        LengthCase{"bad_then_good", std::string("\xe2(\xe2\x82\xac")},
        LengthCase{"nested", nlohmann::json::parse(
                                 R"({"b": [1, {"x": null, "\u00e9\n": [[], {}]}], "a": {"k": "v"}, "c": 2.5})")},
        LengthCase{"bad_key", nlohmann::json{{std::string("k\xff"), 1}, {"\t", "\x01"}}}),
    [](const auto& info) { return info.param.name; });

// The plain prefix of texts of every length up to three blocks of sixteen, with one byte that needs care at
// each position in turn (or none): the whole words and blocks, and the shorter rest past them, which is read
// together with bytes already read. A text is plain whole exactly when no byte of it needs care.
TEST(PlainPrefix, EndsAtTheFirstByteThatNeedsCare) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOP";
  for (std::size_t size = 0; size <= 48; ++size) {
    const std::string text = plain.substr(0, size);
    EXPECT_EQ(json_plain_prefix(text), size) << text;
    EXPECT_TRUE(json_plain_text(text)) << text;
    for (const char care : {'"', '\\', '\x01', '\x1f', '\x80'}) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string marked = text;
        marked[at] = care;
        EXPECT_EQ(json_plain_prefix(marked), at) << "size " << size << ", byte " << static_cast<int>(care) << " at " << at;
        EXPECT_FALSE(json_plain_text(marked)) << "size " << size << ", byte " << static_cast<int>(care) << " at " << at;
      }
    }
  }
}

// Two bytes that need care in texts of up to twenty-four bytes: the prefix ends at the first of them wherever the
// second lies (in the same word, in the bytes a short text's two words both hold, or past them), and the text's
// lengths in both forms, measured on from inside the text past each escape, are those of the library's texts.
TEST(PlainPrefix, EndsAtTheFirstOfTwoBytesThatNeedCare) {
  const std::string plain = "abcdefghijklmnopqrstuvwx";
  const char cares[][2] = {{'"', '\x01'}, {'\\', '"'}, {'\n', '\\'}, {'\x1f', '\n'}};
  for (std::size_t size = 2; size <= plain.size(); ++size) {
    for (std::size_t first = 0; first < size; ++first) {
      for (std::size_t second = first + 1; second < size; ++second) {
        for (const auto& care : cares) {
          std::string marked = plain.substr(0, size);
          marked[first] = care[0];
          marked[second] = care[1];
          const std::string where = "size " + std::to_string(size) + ", bytes at " + std::to_string(first) + " and " +
                                    std::to_string(second);
          ASSERT_EQ(json_plain_prefix(marked), first) << where;
          ASSERT_FALSE(json_plain_text(marked)) << where;
          const std::string compact = nlohmann::json(marked).dump();
          ASSERT_EQ(json_serialized_len(nlohmann::json(marked)), compact.size()) << where;
          ASSERT_EQ(json_form_len(nlohmann::json(marked), TextForm::embedded), nlohmann::json(compact).dump().size() - 2)
              << where;
        }
      }
    }
  }
}

// The inside of a string's literal is the library's literal of that text less its two quotes, whatever the
// text holds; appended after what is already there. Rows that hold invalid UTF-8 reach the writer this way.
TEST(LiteralInside, IsTheLibrarysLiteralLessItsQuotes) {
  const std::string texts[] = {"",
                               "plain",
                               "[\"a\",\"b\\\\c\"]",
                               "tab\tline\nreturn\r\x01\x1f",
                               "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
                               "bad\xff byte",
                               "cut \xe2\x80",
                               "\"\xc0\xaf\""};
  for (const std::string& text : texts) {
    const std::string literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out = "<";
    append_json_literal_inside(out, text);
    EXPECT_EQ(out, "<" + literal.substr(1, literal.size() - 2)) << text;
  }
}

}  // namespace
}  // namespace ferrule::core
