#include "codec/json/sealed_object.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace tessel::codec::json {
namespace {

std::string crc_text(const std::string& covered) {
  return std::to_string(::crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size())));
}

struct SealCase {
  std::string name;
  std::string object;
  SealLayout layout;
  std::string covered;  // the bytes the checksum is of
  std::string before;   // the sealed text up to the checksum's digits
  std::string after;    // and after them
};

class SealedObjects : public ::testing::TestWithParam<SealCase> {};

// The member follows the object's last member, its checksum of every byte before it, and the sealed text
// reads as intact.
TEST_P(SealedObjects, CarryTheChecksumOfTheTextBeforeTheMember) {
  const SealCase& c = GetParam();
  const std::string sealed = seal_json_object(c.object, c.layout);
  EXPECT_EQ(sealed, c.before + crc_text(c.covered) + c.after);
  EXPECT_EQ(json_object_seal(sealed), SealState::Intact);
  EXPECT_EQ(json_object_seal(c.object), SealState::Unsealed);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SealedObjects,
    ::testing::Values(SealCase{"Compact", R"({"a":1,"b":[2]})", SealLayout::Compact, R"({"a":1,"b":[2])",
                               R"({"a":1,"b":[2],"document_crc32":)", "}"},
                      SealCase{"Pretty", "{\n  \"a\": {\n    \"b\": 1\n  }\n}", SealLayout::Pretty,
                               "{\n  \"a\": {\n    \"b\": 1\n  }", "{\n  \"a\": {\n    \"b\": 1\n  },\n  \"document_crc32\": ",
                               "\n}"},
                      SealCase{"Empty", "{}", SealLayout::Compact, "{", R"({"document_crc32":)", "}"},
                      SealCase{"TrailingSpace", "{\"a\":1}\n", SealLayout::Compact, "{\"a\":1",
                               R"({"a":1,"document_crc32":)", "}"}),
    [](const auto& info) { return info.param.name; });

// No single-bit flip anywhere in a sealed text reads as intact: in the covered bytes, the checksum's digits,
// the member's name (then the text reads as unsealed, its covered bytes unchanged) or the closing brace.
TEST(SealedObject, NoBitFlipReadsAsIntact) {
  for (const SealLayout layout : {SealLayout::Compact, SealLayout::Pretty}) {
    const std::string sealed = seal_json_object("{\"name\":\"util\",\"lines\":[1,20]}", layout);
    for (std::size_t at = 0; at < sealed.size(); ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string flipped = sealed;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
        EXPECT_NE(json_object_seal(flipped), SealState::Intact) << "bit " << bit << " of byte " << at << ": " << flipped;
      }
    }
  }
}

struct BrokenCase {
  std::string name;
  std::string text;
};

class BrokenSeals : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSeals, AreBroken) { EXPECT_EQ(json_object_seal(GetParam().text), SealState::Broken) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenSeals,
    ::testing::Values(BrokenCase{"BytesAfterTheBrace", seal_json_object("{\"a\":1}", SealLayout::Compact) + "x"},
                      BrokenCase{"AMemberAfterIt", "{\"document_crc32\":1,\"a\":1}"},
                      BrokenCase{"NoDigits", "{\"a\":1,\"document_crc32\":}"},
                      BrokenCase{"MoreDigitsThanACrc", "{\"a\":1,\"document_crc32\":12345678901}"},
                      BrokenCase{"NotANumber", "{\"a\":1,\"document_crc32\":\"1\"}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::codec::json
