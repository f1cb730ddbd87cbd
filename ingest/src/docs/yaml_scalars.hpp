#pragma once

#include <cstddef>
#include <string_view>

#include "datatypes/value.hpp"

namespace vantrel::ingest::docs {

// The most values one YAML text converts into (each scalar, list and mapping counts once per use).
inline constexpr std::size_t kMaxYamlValues = 1'000'000;

// How a plain (unquoted) scalar reads; front matter also reads a YYYY-MM-DD text as a date.
enum class DateScalars { Dates, Texts };

// A plain scalar typed by our rules, not a YAML library's: Null ("", "~", null), Boolean (true, false, in lower,
// title or upper case), Int64 (decimal, 0x, 0o), Float64 (digits with '.' or an exponent, finite), a Date
// (YYYY-MM-DD, when `dates` asks for it) or else the String as written.
tessel::datatypes::Value plain_scalar(std::string_view text, DateScalars dates);

}  // namespace vantrel::ingest::docs
