/*
 * Answers a call that names image files with their bytes as base64 image blocks, or with the
 * reason each was refused. fetch_images_call first rejects malformed arguments as a whole, then
 * passes the items one by one to examine, which runs its text checks before it touches the file
 * system. The running total of delivered bytes goes into each examine call, so the order of the
 * items decides which ones still fit. A second pass turns the outcomes into content blocks and
 * report lines. parse_fetch_images_caps builds the caps from a configuration block, and the route
 * keeps its own copy of the caps it is given.
 */
#include "tools/fetch_images.hpp"
#include "json_release/parsed_json_tree.hpp"
#include "json_release/shared_json_tree.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <variant>

#include <sys/stat.h>

#include "server/core/budget_preview.hpp"
#include "server/core/method_server.hpp"
#include "server/sources/regular_file.hpp"
#include "server/sources/source_paths.hpp"
#include "server/support/logging.hpp"
#include "server/support/os_error.hpp"
#include "tools/base64_text.hpp"
#include "tools/tool_arguments.hpp"

namespace tessel::mcp::tools {
namespace {

constexpr std::string_view kFetchImagesLogTarget = "tessel_mcp_server::tools::fetch_images";
constexpr const char* kPathHint = "`fetch_images` takes vault-relative paths or `Image` node ids";
constexpr const char* kTypeHint = "only png, jpeg, gif and webp are delivered";
constexpr std::uint64_t kMebibyte = 1048576;

// Extensions are lower case and without the dot, because lower_extension's result is compared with
// them exactly. Entries with `delivered` false only sharpen the refusal: `a.svg` is refused as
// `image/svg+xml`, while `a.txt` matches no entry and is refused as `.txt`.
struct MediaType {
  std::string_view extension;
  std::string_view media_type;
  bool delivered;
};

// The media type comes from the extension alone; a file's content is never inspected.
constexpr std::array<MediaType, 13> kImageMediaTypes{{
    {"png", "image/png", true},
    {"jpg", "image/jpeg", true},
    {"jpeg", "image/jpeg", true},
    {"gif", "image/gif", true},
    {"webp", "image/webp", true},
    {"svg", "image/svg+xml", false},
    {"pdf", "application/pdf", false},
    {"bmp", "image/bmp", false},
    {"tif", "image/tiff", false},
    {"tiff", "image/tiff", false},
    {"avif", "image/avif", false},
    {"heic", "image/heic", false},
    {"ico", "image/vnd.microsoft.icon", false},
}};

struct Delivered {
  std::string media_type;
  std::string bytes;
};
// The reason follows the refused item and a colon in the report, so it is worded as the end of a
// line.
struct Refused {
  std::string reason;
};
using ImageOutcome = std::variant<Delivered, Refused>;

nlohmann::json error_answer(std::string text) { return ferrule::core::text_tool_result(std::move(text), true); }

// A JSON integer of at least 1.
std::optional<std::uint64_t> positive_integer(const nlohmann::json& value) {
  // nlohmann's parser stores a non-negative integer as unsigned, so 5 takes this branch and 0
  // yields none. The signed branch below covers negatives and signed values set in code. A float
  // such as 2.0 or a boolean yields none.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number >= 1 ? std::optional<std::uint64_t>(number) : std::nullopt;
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 1) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

std::string compact(const nlohmann::json& value) {
  // The replace handler puts U+FFFD for invalid UTF-8 where the default handler would throw, so an
  // odd value can still be quoted in an error.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_blank(std::string_view text) {
  // The range from tab to carriage return takes in newline, vertical tab and form feed. Empty text
  // counts as blank too, since all_of holds for an empty range.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool looks_absolute(std::string_view item) {
  // front() needs a non-empty item; examine rules out an empty one with is_blank first.
  if (item.front() == '/' || item.front() == '\\' || item.front() == '~') return true;
  // A drive prefix: `C:/x` matches, while `C:x` and `a:b/c` do not, as the third character must be
  // a slash or backslash.
  return item.size() >= 3 && is_ascii_letter(item[0]) && item[1] == ':' && (item[2] == '/' || item[2] == '\\');
}

bool has_parent_segment(std::string_view item) {
  // Walks the segments between slashes of either kind. For `a/../b` the first turn tests `a`, the
  // second tests `..` and returns true; `a..b` passes because only a whole segment counts. The
  // last segment runs to the end, so a trailing `..` is caught as well.
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = item.find_first_of("/\\", start);
    if (item.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start) == "..") return true;
    if (cut == std::string_view::npos) return false;
    start = cut + 1;
  }
}

// The lower-cased text after the last dot of the last slash-separated component, when that dot is not its
// first character and something follows it.
std::optional<std::string> lower_extension(std::string_view item) {
  // `img/Photo.PNG` gives `png` and `a.tar.gz` gives `gz`; `.png`, `x.` and `v1.2/photo` give
  // none, the last because its dot is in a directory name.
  const std::size_t slash = item.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? item : item.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

// The checks of one item in order; the first that applies decides it.
ImageOutcome examine(const std::string& item, std::size_t position, const FetchImagesCaps& caps, std::uint64_t cap,
                     std::uint64_t delivered_bytes, const std::vector<std::string>& roots) {
  // Counts positions in the list, not deliveries: with the default of 4 the fifth item is refused
  // even when the first four were refused too.
  if (position >= caps.max_items) {
    return Refused{"over the per-call limit of " + std::to_string(caps.max_items) + " images; request it in another call"};
  }
  if (is_blank(item)) return Refused{std::string("empty path: ") + kPathHint};
  if (item.size() >= 5 && item.starts_with("file:")) return Refused{std::string("`file:` URLs are refused: ") + kPathHint};
  if (looks_absolute(item)) return Refused{std::string("absolute paths are refused: ") + kPathHint};
  if (has_parent_segment(item)) return Refused{std::string("`..` path segments are refused: ") + kPathHint};
  const auto extension = lower_extension(item);
  if (!extension) return Refused{std::string("no file extension, so the type is unknown: ") + kTypeHint};
  const auto known = std::find_if(kImageMediaTypes.begin(), kImageMediaTypes.end(),
                                  [&](const MediaType& entry) { return entry.extension == *extension; });
  if (known == kImageMediaTypes.end()) return Refused{"`." + *extension + "` is not a delivered image type: " + kTypeHint};
  if (!known->delivered) return Refused{"`" + std::string(known->media_type) + "` is not delivered: " + kTypeHint};
  // Only an item that passed the text checks gets here. The entry keeps the root and the part
  // below it apart, and the read further down takes them that way.
  const auto entry = ferrule::sources::resolve_source_path(item, roots);
  if (!entry) return Refused{"not found under the server's source root (paths are vault-relative)"};
  struct stat info {};
  // This stat serves the refusal texts: it tells an unreachable file, a directory and an oversized
  // file apart before the read.
  if (::stat(entry->path().c_str(), &info) != 0) return Refused{"cannot be read: " + ferrule::support::os_error_text(errno)};
  // A directory's or a device's size says nothing about an image: such an entry is unreadable, whatever its size.
  if (S_ISDIR(info.st_mode)) return Refused{"cannot be read: " + ferrule::support::os_error_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return Refused{"cannot be read: not a regular file"};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  // A file of exactly the cap passes. `cap` may be lower than the configured one when the call
  // gave max_bytes.
  if (size > cap) {
    return Refused{std::to_string(size) + " bytes exceeds the per-image cap of " + std::to_string(cap) + " bytes"};
  }
  // With the defaults three images of 4194304 bytes fill the total of 12582912 exactly and all
  // pass; a fourth of one byte is refused. Refused items add nothing, so a smaller item can still
  // fit after a larger one was turned away.
  if (delivered_bytes + size > caps.max_total_bytes) {
    return Refused{std::to_string(size) + " bytes would take this call past the " + std::to_string(caps.max_total_bytes) +
                   "-byte total cap (" + std::to_string(delivered_bytes) + " bytes already delivered)"};
  }
  // The read refuses what is not a regular file and anything that grew past the cap since its size was taken.
  auto bytes = ferrule::sources::read_regular_file_below(entry->root, entry->below,
                                                         std::min(cap, caps.max_total_bytes - delivered_bytes));
  if (!bytes) return Refused{"cannot be read: " + bytes.error()};
  return Delivered{std::string(known->media_type), std::move(*bytes)};
}

// Parsed, as the other fixed schemas are, so that a refused allocation releases only what was built.
constexpr std::string_view kFetchImagesInputSchema = R"json({
  "properties": {
    "items": {
      "items": {
        "description": "Vault-relative image paths or `Image` node ids (identical under the vault model), e.g. 'img/faults.png'. Absolute paths and `..` segments are refused.",
        "type": "string"
      },
      "minItems": 1,
      "type": "array"
    },
    "max_bytes": {
      "description": "Lower the per-image byte cap for this call. Cannot raise the server's configured cap.",
      "minimum": 1,
      "type": [
        "integer",
        "null"
      ]
    }
  },
  "required": [
    "items"
  ],
  "type": "object"
})json";

nlohmann::json fetch_images_input_schema() { return vantrel::json_release::parse_json_tree(kFetchImagesInputSchema); }

std::string description(const FetchImagesCaps& caps) {
  // Integer division gives whole MiB: the default caps read as 4 MiB each and 12 MiB total.
  return "Fetch image files as image content blocks. Takes vault-relative paths or `Image` node ids \u2014 query "
         "`Image` nodes with `cypher_query` first and fetch only the ones you need. At most " +
         std::to_string(caps.max_items) + " per call, " + std::to_string(caps.max_bytes_per_image / kMebibyte) +
         " MiB each, " + std::to_string(caps.max_total_bytes / kMebibyte) +
         " MiB total; png, jpeg, gif and webp only. Over-cap or non-image items are refused with the reason named, "
         "never resized or truncated.";
}

}  // namespace

std::expected<FetchImagesCaps, std::string> parse_fetch_images_caps(const std::optional<nlohmann::json>& block) {
  FetchImagesCaps caps;
  // No block keeps the defaults, and a block that sets only some keys changes only those.
  if (!block) return caps;
  if (!block->is_object()) return std::unexpected(std::string("extensions.fetch_images must be a mapping of cap names to integers"));
  // nlohmann's object keeps its keys in byte order, the order in which the entries are examined.
  for (const auto& [key, value] : block->items()) {
    // The value is checked before the key, so an unknown key with a bad value is reported for its
    // value. The first bad entry ends the parse, and none of the caps read so far are returned.
    const auto number = positive_integer(value);
    if (!number) {
      return std::unexpected("extensions.fetch_images." + key + " must be a positive integer; found " + compact(value));
    }
    if (key == "max_items") {
      caps.max_items = *number;
    } else if (key == "max_bytes_per_image") {
      caps.max_bytes_per_image = *number;
    } else if (key == "max_total_bytes") {
      caps.max_total_bytes = *number;
    } else {
      return std::unexpected("extensions.fetch_images: unknown key `" + key +
                             "` (max_items, max_bytes_per_image, max_total_bytes)");
    }
  }
  return caps;
}

nlohmann::json fetch_images_call(const FetchImagesCaps& caps, const std::vector<std::string>& roots,
                                 const std::optional<nlohmann::json>& arguments) {
  // Arguments that are missing or not an object become an empty object, so they end in the `items`
  // message below.
  const nlohmann::json given = arguments && arguments->is_object() ? *arguments : nlohmann::json::object();
  const auto items = given.find("items");
  if (items == given.end() || !items->is_array()) {
    return error_answer("fetch_images: `items` must be a list of vault-relative paths or `Image` ids");
  }
  if (items->empty()) return error_answer("fetch_images: `items` must name at least one image");
  // The entries are checked before the first file is read: one non-string fails the whole call,
  // unlike a bad path, which refuses only its own item.
  for (const auto& entry : *items) {
    if (!entry.is_string()) return error_answer("fetch_images: `items` entries must be strings; found " + compact(entry));
  }
  std::uint64_t cap = caps.max_bytes_per_image;
  // An explicit null counts as absent, as the schema allows.
  if (const auto max_bytes = given.find("max_bytes"); max_bytes != given.end() && !max_bytes->is_null()) {
    const auto lowered = positive_integer(*max_bytes);
    if (!lowered) return error_answer("fetch_images: `max_bytes` must be a positive integer; found " + compact(*max_bytes));
    // The call can only lower the cap: with 4194304 configured, 1000 gives 1000 and 9000000 leaves
    // 4194304.
    cap = std::min(cap, *lowered);
  }

  // Holds one outcome per item in the same order; the second loop relies on that to pair outcome i
  // with item i.
  std::vector<ImageOutcome> outcomes;
  outcomes.reserve(items->size());
  std::uint64_t delivered_bytes = 0;
  std::size_t delivered_count = 0;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const std::string item = (*items)[i].get<std::string>();
    outcomes.push_back(examine(item, i, caps, cap, delivered_bytes, roots));
    if (const auto* delivered = std::get_if<Delivered>(&outcomes.back())) {
      // Counts the bytes really read, not the size stat gave. As the read is limited to what is
      // left of the total, the sum stays within max_total_bytes and the subtraction in examine
      // cannot wrap.
      delivered_bytes += delivered->bytes.size();
      ++delivered_count;
      ferrule::log::emit(ferrule::log::Level::info, kFetchImagesLogTarget, "fetch_images delivered",
                         {{"path", item}, {"bytes", std::to_string(delivered->bytes.size())}});
    }
  }

  std::vector<std::string> lines;
  nlohmann::json content = nlohmann::json::array();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const std::string item = (*items)[i].get<std::string>();
    if (const auto* delivered = std::get_if<Delivered>(&outcomes[i])) {
      // Image bytes are not valid JSON text, hence base64, which turns every 3 bytes into 4
      // characters.
      content.push_back({{"type", "image"}, {"data", base64_encode(delivered->bytes)}, {"mimeType", delivered->media_type}});
      lines.push_back("- delivered `" + item + "` (" + delivered->media_type + ", " +
                      std::to_string(delivered->bytes.size()) + " bytes)");
    } else {
      lines.push_back("- refused `" + item + "`: " + std::get<Refused>(outcomes[i]).reason);
    }
  }
  // With no image at all the call is an error whose text lists the refusals; a single delivery
  // makes it a success, with the refusals in the summary.
  if (delivered_count == 0) {
    std::string refusals;
    // The newline goes before each line but the first, so the text has no trailing one.
    for (const std::string& line : lines) refusals += (refusals.empty() ? "" : "\n") + line;
    return error_answer("fetch_images: no image was delivered.\n" + refusals);
  }
  std::string summary = "fetch_images: " + std::to_string(delivered_count) + " delivered, " +
                        std::to_string(outcomes.size() - delivered_count) + " refused.\n";
  for (const std::string& line : lines) summary += line + "\n";
  // Pushed last, so the summary follows the image blocks.
  content.push_back({{"type", "text"}, {"text", std::move(summary)}});
  return {{"content", std::move(content)}, {"isError", false}};
}

ferrule::core::ToolRoute fetch_images_route(FetchImagesCaps caps) {
  ferrule::core::ToolRoute route;
  route.definition.name = "fetch_images";
  route.definition.description = description(caps);
  route.definition.input_schema = vantrel::json_release::share_json_tree(fetch_images_input_schema());
  // The lambda copies the caps, so the handler does not depend on this function's argument. The
  // roots are asked for at each call, not fixed when the route is built.
  route.call = std::make_shared<const ferrule::core::ToolCall>(
      [caps](ferrule::core::ToolCallContext& context) -> ferrule::protocol::RpcOutcome {
        return fetch_images_call(caps, current_source_roots(context), context.arguments);
      });
  return route;
}

}  // namespace tessel::mcp::tools
