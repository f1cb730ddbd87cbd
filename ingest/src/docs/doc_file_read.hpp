#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::ingest::docs {

// A document larger than this is not prose somebody wrote; it is left out before it is read.
inline constexpr std::uintmax_t kMaxDocumentBytes = std::uintmax_t{4} << 20;

// The whole document as valid UTF-8 text without a leading byte order mark, or the reason it is left out, in
// words ("cannot be read", "is larger than the 4194304-byte document ceiling", "is not valid UTF-8").
std::expected<std::string, std::string> read_document_text(const std::filesystem::path& path, std::uintmax_t max_bytes);

}  // namespace vantrel::ingest::docs
