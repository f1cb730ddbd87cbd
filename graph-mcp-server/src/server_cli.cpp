/*
 * Reduces a valid-time default to a lowercase keyword or a re-formatted ISO date, or refuses it
 * with the trimmed input quoted in its original letter case.
 */
#include "server_cli.hpp"

#include <algorithm>
#include <cctype>

#include "datatypes/civil_date.hpp"

namespace tessel::mcp {

std::expected<std::string, std::string> parse_valid_time_default(std::string_view text) {
  // std::isspace is undefined for negative values, which a plain char holding a non-ASCII byte can
  // be.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lowered == "all" || lowered == "today") return lowered;
  if (const auto date = datatypes::parse_date_dashed(text)) return datatypes::format_iso_date(*date);
  return std::unexpected("valid-time default '" + std::string(text) + "' is not 'today', 'all' or a YYYY-MM-DD date");
}

}  // namespace tessel::mcp
