/*
 * Passes a path's native bytes through unchanged when they are valid UTF-8, and fails otherwise.
 */
#include "freshness/recorded_path.hpp"

#include "text/utf8.hpp"

namespace vantrel::cli::freshness {

std::expected<std::string, CliError> recorded_path_text(const std::filesystem::path& path) {
  if (!tessel::text::is_valid_utf8(path.native())) {
    // The lossy form keeps the message itself printable text.
    return std::unexpected(
        CliError("cannot record a path that is not valid UTF-8: " + tessel::text::utf8_lossy(path.native())));
  }
  return path.native();
}

}  // namespace vantrel::cli::freshness
