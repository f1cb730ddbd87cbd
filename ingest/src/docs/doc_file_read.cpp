#include "docs/doc_file_read.hpp"

#include <system_error>

#include "parsers/shared/source_file.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::docs {
namespace {

std::string too_large(std::uintmax_t max_bytes) {
  return "is larger than the " + std::to_string(max_bytes) + "-byte document ceiling";
}

}  // namespace

std::expected<std::string, std::string> read_document_text(const std::filesystem::path& path,
                                                           std::uintmax_t max_bytes) {
  // The size is asked first so that a huge file is never read into memory; it is checked again after the read
  // because the file may have grown in between.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(std::string("cannot be read"));
  if (size > max_bytes) return std::unexpected(too_large(max_bytes));
  std::optional<std::string> text = read_source_file(path);
  if (!text) return std::unexpected(std::string("cannot be read"));
  if (text->size() > max_bytes) return std::unexpected(too_large(max_bytes));
  if (!is_valid_utf8(*text)) return std::unexpected(std::string("is not valid UTF-8"));
  // A byte order mark is the encoding's signature, not text: left in, it hides the front matter and the first
  // heading behind it, and a note that needs front matter would be dropped without a word.
  if (text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return std::move(*text);
}

}  // namespace vantrel::ingest::docs
