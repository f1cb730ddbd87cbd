/*
 * Checks that digest_base returns what stands before a final "#" and exactly 64 hexadecimal
 * digits, and nothing for a name that ends otherwise. A table of named cases covers the shape of
 * the ending, then a sweep puts every byte value at every digit place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "builder/call_edges/call_target.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::call_edges {
namespace {

// Must stay 64 characters long with both letter cases in it: the cases below cut it by index to
// build names that just miss.
const std::string kDigits = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

struct DigestCase {
  std::string name;
  std::string qualified_name;
  // nullopt means no digest, which differs from an empty base: "#" and 64 digits alone give "".
  std::optional<std::string> base;
};
void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }
class DigestBase : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestBase, IsTheNameBeforeAFinalHashAndSixtyFourHexadecimalDigits) {
  const auto base = digest_base(GetParam().qualified_name);
  ASSERT_EQ(base.has_value(), GetParam().base.has_value());
  if (base) {
    EXPECT_EQ(std::string(*base), *GetParam().base);
  }
}

// The near misses include 63 digits, 65 digits, and 64 characters with "g" at index 40 or "G" at
// index 63.
INSTANTIATE_TEST_SUITE_P(
    Names, DigestBase,
    ::testing::Values(
        DigestCase{"overloaded_method", "src/a.h::ns::C::f#" + kDigits, "src/a.h::ns::C::f"},
        DigestCase{"digest_alone", "#" + kDigits, ""},
        DigestCase{"hash_inside_the_base", "a#b#" + kDigits, "a#b"},
        DigestCase{"no_digest", "src/a.h::ns::C::f", std::nullopt},
        DigestCase{"digits_without_a_hash", "x" + kDigits, std::nullopt},
        DigestCase{"digits_alone", kDigits, std::nullopt},
        DigestCase{"one_digit_short", "f#" + kDigits.substr(1), std::nullopt},
        DigestCase{"one_digit_more", "f#0" + kDigits, std::nullopt},
        DigestCase{"a_digit_that_is_no_hexadecimal_one", "f#" + kDigits.substr(0, 40) + "g" + kDigits.substr(41),
                   std::nullopt},
        DigestCase{"last_digit_no_hexadecimal_one", "f#" + kDigits.substr(0, 63) + "G", std::nullopt},
        // The last '#' of the name is inside the digits, so none is followed by exactly 64 of them.
        DigestCase{"a_second_hash_among_the_digits", "f#" + kDigits.substr(0, 30) + "#" + kDigits.substr(31),
                   std::nullopt},
        DigestCase{"digest_then_more", "f#" + kDigits + "::g", std::nullopt}),
    tessel::test_support::CaseName{});

// Each byte value at each place of the digits: the name has a digest exactly when that byte is one of
// 0-9, a-f, A-F.
TEST(DigestBase, ReadsEveryByteOfTheDigits) {
  for (std::size_t place = 0; place < kDigits.size(); ++place) {
    for (int value = 0; value < 256; ++value) {
      const char c = static_cast<char>(value);
      std::string name = "ns::f#" + kDigits;
      // "ns::f#" takes 6 bytes, so place 0 is index 6 and place 63 is index 69, the last byte.
      name[6 + place] = c;
      // Bytes from 128 up are negative where char is signed; signed or not, they fall outside all
      // three ranges.
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      const auto base = digest_base(name);
      ASSERT_EQ(base.has_value(), hex) << "byte " << value << " at " << place;
      if (base) {
        EXPECT_EQ(*base, "ns::f");
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::ingest::call_edges
