#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli::command_line {

// The largest accepted `--timeout`, in seconds.
inline constexpr double kMaxTimeoutSeconds = 1'000'000'000.0;

// Reads a `--timeout` value: a decimal number (or inf / infinity / nan in any case, with an optional sign)
// that is finite, greater than zero and at most one billion. The error is the message the user sees.
std::expected<double, std::string> parse_timeout(std::string_view text);

// The refusal of a number read as a timeout that is out of range, shared with the query command's own check.
std::string timeout_range_message(double seconds);

// Whether a number of seconds is one the query command accepts as a timeout.
bool timeout_in_range(double seconds);

// An optional "+" and one or more decimal digits, at most 2^64 - 1.
std::expected<std::uint64_t, std::string> parse_unsigned_decimal(std::string_view text);

// The refusal of a text that is not a whole number (0 included); nothing for one that is.
std::optional<std::string> check_unsigned_decimal(std::string_view text);

// The refusal of a byte ceiling that is not a whole number of at least 1; nothing for one that is.
std::optional<std::string> check_byte_ceiling(std::string_view text);

// A double in plain decimal notation with the fewest digits that read back as the same number, never with an
// exponent: 1e10 -> "10000000000", -0.0 -> "-0"; "inf", "-inf" and "NaN" for the special values.
std::string plain_decimal(double value);

// The refusal of a `--param` value without a parameter name before its `=`; nothing when it has one.
std::optional<std::string> check_param_assignment(std::string_view text);

// The refusal of a `--params` value that is not a JSON object; nothing when it is one.
std::optional<std::string> check_params_object(std::string_view text);

}  // namespace vantrel::cli::command_line
