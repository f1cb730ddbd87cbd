/*
 * Checks the base64 encoder, the reading of the `fetch_images` caps and the call itself, from its
 * argument checks to the blocks it answers with. The caps tests need no files. The call tests read
 * a scratch tree in which `vault` is the only source root and `secret.png` lies beside it, out of
 * bounds. The helper `call` hands caps, root and JSON arguments to `fetch_images_call`. Messages
 * are compared word for word, so changing a text in the tool means changing it here too.
 */
#include <gtest/gtest.h>

#include "scratch_tree.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tools/base64_text.hpp"
#include "tools/fetch_images.hpp"

namespace tessel::mcp::tools {
namespace {

// The test vectors of RFC 4648, section 10.
TEST(Base64Test, EncodesTheStandardVectors) {
  // Lengths 0 to 6 cover each remainder of three: one byte left over gives two characters and
  // `==`, two bytes give three characters and `=`, none gives no padding.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) EXPECT_EQ(base64_encode(plain), encoded) << plain;
  // The length is passed because a string built from the literal alone would stop at the zero
  // byte. The bits of ff fe 00 split into 63, 63, 56 and 0, which are `/`, `/`, `4` and `A`.
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

// An empty `block` means the section is absent and gives the defaults; a JSON null is a value of
// the wrong kind and gives an error.
struct CapsCase {
  const char* name;
  std::optional<nlohmann::json> block;
  const char* expected;  // "items/per-image/total" or the error
};
void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

class FetchImagesCapsTest : public ::testing::TestWithParam<CapsCase> {};

TEST_P(FetchImagesCapsTest, ReadsTheExtensionBlock) {
  const auto caps = parse_fetch_images_caps(GetParam().block);
  const std::string got = caps ? std::to_string(caps->max_items) + "/" + std::to_string(caps->max_bytes_per_image) + "/" +
                                     std::to_string(caps->max_total_bytes)
                               : caps.error();
  EXPECT_EQ(got, GetParam().expected);
}

// A key left out keeps its default: `Some` sets two caps and still gets the total of 12582912.
// `UnknownKey` has two bad entries, but `colour` sorts before `max_items` and its 3 passes the
// integer test, so the unknown name is reported and not the 0. The `name` fields end up in the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Blocks, FetchImagesCapsTest,
    ::testing::Values(
        CapsCase{"Absent", std::nullopt, "4/4194304/12582912"},
        CapsCase{"Some", nlohmann::json{{"max_items", 2}, {"max_bytes_per_image", 1572864}}, "2/1572864/12582912"},
        CapsCase{"Null", nlohmann::json(nullptr), "extensions.fetch_images must be a mapping of cap names to integers"},
        CapsCase{"List", nlohmann::json::array({1}), "extensions.fetch_images must be a mapping of cap names to integers"},
        CapsCase{"Zero", nlohmann::json{{"max_items", 0}}, "extensions.fetch_images.max_items must be a positive integer; found 0"},
        CapsCase{"Text", nlohmann::json{{"max_total_bytes", "9"}},
                 "extensions.fetch_images.max_total_bytes must be a positive integer; found \"9\""},
        // The value is tested before the key's name, and keys in byte order.
        CapsCase{"BadValueOfUnknownKey", nlohmann::json{{"colour", 1.5}},
                 "extensions.fetch_images.colour must be a positive integer; found 1.5"},
        CapsCase{"UnknownKey", nlohmann::json{{"colour", 3}, {"max_items", 0}},
                 "extensions.fetch_images: unknown key `colour` (max_items, max_bytes_per_image, max_total_bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

class FetchImagesTest : public testing::ScratchTreeSuite {
 protected:
  // Runs once per suite, so tests must only read the tree. The contents are no real images, since
  // the type is told from the extension. The cap tests count on the sizes: `a.png` 4 bytes,
  // `Photo.PNG` 5, `b.gif` 7, `big.jpg` 9, `six.webp` 6.
  static void SetUpTestSuite() {
    create("fetch-images");
    write("vault/img/a.png", "PNG1");
    write("vault/IMG/Photo.PNG", "PNG22");
    write("vault/img/b.gif", "GIF8912");
    write("vault/img/c.svg", "<svg/>");
    write("vault/img/big.jpg", std::string(9, 'j'));
    write("vault/img/six.webp", std::string(6, 'w'));
    write("secret.png", "SECRET");
    // The link's target exists, so `link.png` is refused for where it leads and not as a dangling
    // link.
    std::filesystem::create_symlink(*scratch_ / "secret.png", *scratch_ / "vault/img/link.png");
    std::filesystem::create_directories(*scratch_ / "vault/dir.png");
  }
  static nlohmann::json call(const nlohmann::json& arguments, FetchImagesCaps caps = {}) {
    return fetch_images_call(caps, {(*scratch_ / "vault").string()}, arguments);
  }
};

constexpr const char* kPathHint = "`fetch_images` takes vault-relative paths or `Image` node ids";
constexpr const char* kTypeHint = "only png, jpeg, gif and webp are delivered";

struct ItemCase {
  const char* name;
  const char* item;
  std::string reason;
};
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from `::testing::Test`, so the parameter comes in through
// `WithParamInterface`; `TestWithParam` would add a second `Test` base.
class FetchImagesRefusalTest : public FetchImagesTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(FetchImagesRefusalTest, RefusesTheItemWithItsReason) {
  // The per-image cap of 8 is there for `big.jpg` with its 9 bytes; the total is large enough to
  // play no part.
  const nlohmann::json result = call({{"items", {GetParam().item}}}, FetchImagesCaps{4, 8, 12582912});
  EXPECT_EQ(result["isError"], true);
  ASSERT_EQ(result["content"].size(), 1u);
  EXPECT_EQ(result["content"][0]["text"], std::string("fetch_images: no image was delivered.\n- refused `") +
                                              GetParam().item + "`: " + GetParam().reason);
}

// `img/../../secret.png` names a file that exists, yet it is refused for its segments. `.png` is a
// name without an extension, and `.TXT` is reported in lower case. `Missing` and
// `LinkOutOfTheRoot` share one text, so the answer does not give away that the link is there.
// `Directory` passes the type check by its name and fails at reading, with the error text of
// Linux.
INSTANTIATE_TEST_SUITE_P(
    Items, FetchImagesRefusalTest,
    ::testing::Values(
        ItemCase{"Blank", " \t", std::string("empty path: ") + kPathHint},
        ItemCase{"FileUrl", "file:img/a.png", std::string("`file:` URLs are refused: ") + kPathHint},
        ItemCase{"Slash", "/etc/a.png", std::string("absolute paths are refused: ") + kPathHint},
        ItemCase{"Tilde", "~/a.png", std::string("absolute paths are refused: ") + kPathHint},
        ItemCase{"DriveLetter", "C:\\a.png", std::string("absolute paths are refused: ") + kPathHint},
        ItemCase{"ParentBetweenSlashes", "img/../../secret.png", std::string("`..` path segments are refused: ") + kPathHint},
        ItemCase{"ParentBetweenBackslashes", "img\\..\\a.png", std::string("`..` path segments are refused: ") + kPathHint},
        ItemCase{"DotFile", ".png", std::string("no file extension, so the type is unknown: ") + kTypeHint},
        ItemCase{"TrailingDot", "img/a.", std::string("no file extension, so the type is unknown: ") + kTypeHint},
        ItemCase{"NotDelivered", "img/c.svg", std::string("`image/svg+xml` is not delivered: ") + kTypeHint},
        ItemCase{"UnknownType", "img/a.TXT", std::string("`.txt` is not a delivered image type: ") + kTypeHint},
        ItemCase{"Missing", "img/none.png", "not found under the server's source root (paths are vault-relative)"},
        // A link inside the root that leads out of it is not in the root.
        ItemCase{"LinkOutOfTheRoot", "img/link.png", "not found under the server's source root (paths are vault-relative)"},
        ItemCase{"Directory", "dir.png", "cannot be read: Is a directory (os error 21)"},
        ItemCase{"OverThePerImageCap", "img/big.jpg", "9 bytes exceeds the per-image cap of 8 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchImagesTest, DeliversImagesThenTheSummary) {
  // One refusal does not make the call an error as long as something is delivered. The image
  // blocks keep the order of the request and the summary comes last. The extension is matched
  // without regard to case, while the path is echoed as written.
  const nlohmann::json result = call({{"items", {"img/a.png", "IMG/Photo.PNG", "img/c.svg"}}});
  EXPECT_EQ(result["isError"], false);
  ASSERT_EQ(result["content"].size(), 3u);
  EXPECT_EQ(result["content"][0], (nlohmann::json{{"type", "image"}, {"data", base64_encode("PNG1")}, {"mimeType", "image/png"}}));
  EXPECT_EQ(result["content"][1]["mimeType"], "image/png");
  EXPECT_EQ(result["content"][1]["data"], base64_encode("PNG22"));
  EXPECT_EQ(result["content"][2]["text"],
            std::string("fetch_images: 2 delivered, 1 refused.\n- delivered `img/a.png` (image/png, 4 bytes)\n"
                        "- delivered `IMG/Photo.PNG` (image/png, 5 bytes)\n- refused `img/c.svg`: `image/svg+xml` is "
                        "not delivered: ") +
                kTypeHint + "\n");
}

TEST_F(FetchImagesTest, CountAndTotalCapsRefuseWhatComesAfter) {
  // Five items with room for four: the fifth is not even looked at. 4 + 7 bytes fit the total of 12, the
  // next 5 do not, and only delivered bytes count.
  const nlohmann::json result =
      call({{"items", {"img/a.png", "img/none.png", "img/b.gif", "IMG/Photo.PNG", "img/a.png"}}},
           FetchImagesCaps{4, 8, 12});
  EXPECT_EQ(result["isError"], false);
  ASSERT_EQ(result["content"].size(), 3u);
  // A refused item still uses up one of the four places, which is why the last `img/a.png` is over
  // the limit although the same file was delivered as the first. For `IMG/Photo.PNG` the total
  // would be 11 + 5 = 16 bytes, over 12.
  EXPECT_EQ(result["content"][2]["text"],
            "fetch_images: 2 delivered, 3 refused.\n- delivered `img/a.png` (image/png, 4 bytes)\n"
            "- refused `img/none.png`: not found under the server's source root (paths are vault-relative)\n"
            "- delivered `img/b.gif` (image/gif, 7 bytes)\n"
            "- refused `IMG/Photo.PNG`: 5 bytes would take this call past the 12-byte total cap (11 bytes already "
            "delivered)\n"
            "- refused `img/a.png`: over the per-call limit of 4 images; request it in another call\n");
}

struct MaxBytesCase {
  const char* name;
  nlohmann::json max_bytes;
  const char* expected_text;  // the first block's text, or "" when the image is delivered
};
void PrintTo(const MaxBytesCase& c, std::ostream* os) { *os << c.name; }

class FetchImagesMaxBytesTest : public FetchImagesTest, public ::testing::WithParamInterface<MaxBytesCase> {};

TEST_P(FetchImagesMaxBytesTest, LowersButNeverRaisesThePerImageCap) {
  // The file has exactly as many bytes as the cap of 6 allows, so lowering the cap by one is
  // enough to refuse it.
  const nlohmann::json result = call({{"items", {"img/six.webp"}}, {"max_bytes", GetParam().max_bytes}}, FetchImagesCaps{4, 6, 12});
  if (*GetParam().expected_text == '\0') {
    EXPECT_EQ(result["isError"], false);
    EXPECT_EQ(result["content"][0]["mimeType"], "image/webp");
  } else {
    EXPECT_EQ(result["isError"], true);
    EXPECT_EQ(result["content"][0]["text"], GetParam().expected_text);
  }
}

// Null counts as not given. `Lower` refuses the item and names the 5 from the call, while a value
// that is no positive integer fails the call before any item is listed.
INSTANTIATE_TEST_SUITE_P(
    Values, FetchImagesMaxBytesTest,
    ::testing::Values(
        MaxBytesCase{"Null", nlohmann::json(nullptr), ""}, MaxBytesCase{"Larger", nlohmann::json(1000), ""},
        MaxBytesCase{"Lower", nlohmann::json(5),
                     "fetch_images: no image was delivered.\n- refused `img/six.webp`: 6 bytes exceeds the per-image cap of 5 bytes"},
        MaxBytesCase{"Zero", nlohmann::json(0), "fetch_images: `max_bytes` must be a positive integer; found 0"},
        MaxBytesCase{"Negative", nlohmann::json(-1), "fetch_images: `max_bytes` must be a positive integer; found -1"},
        MaxBytesCase{"Fraction", nlohmann::json(1.5), "fetch_images: `max_bytes` must be a positive integer; found 1.5"},
        MaxBytesCase{"Text", nlohmann::json("10"), "fetch_images: `max_bytes` must be a positive integer; found \"10\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FetchImagesTest, RefusesArgumentsOfTheWrongShape) {
  // A single path given as text is not taken as a list of one. In the last case `img/a.png` could
  // be delivered, but the 7 beside it fails the whole call.
  const std::pair<nlohmann::json, const char*> cases[] = {
      {nlohmann::json::object(), "fetch_images: `items` must be a list of vault-relative paths or `Image` ids"},
      {{{"items", "img/a.png"}}, "fetch_images: `items` must be a list of vault-relative paths or `Image` ids"},
      {{{"items", nlohmann::json::array()}}, "fetch_images: `items` must name at least one image"},
      {{{"items", {"img/a.png", 7}}}, "fetch_images: `items` entries must be strings; found 7"}};
  for (const auto& [arguments, text] : cases) {
    const nlohmann::json result = call(arguments);
    EXPECT_EQ(result["isError"], true) << arguments;
    EXPECT_EQ(result["content"][0]["text"], text) << arguments;
  }
  // Absent arguments must read like an empty object. This goes past `call`, whose parameter is a
  // JSON value and cannot be absent.
  EXPECT_EQ(fetch_images_call({}, {(*scratch_ / "vault").string()}, std::nullopt)["content"][0]["text"],
            "fetch_images: `items` must be a list of vault-relative paths or `Image` ids");
}

}  // namespace
}  // namespace tessel::mcp::tools
