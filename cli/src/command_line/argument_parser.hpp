#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::command_line {

// A small declarative command-line parser: a tree of commands, each with positional arguments and options,
// parsed into the raw texts of every argument. Typed conversion is the grammar's; this layer only enforces
// the shape (names, values, multiplicity, conflicts) and produces help, version and usage texts.

// Checks one option value; returns the refusal message, or nothing when the value is accepted.
using ValueCheck = std::optional<std::string> (*)(std::string_view value);

struct PossibleValue {
  std::string_view name;
  std::string_view help;  // shown by the long help only; may be empty
};

enum class Arity : std::uint8_t {
  Switch,             // no value; at most once
  Single,             // one value; at most once
  OnePerOccurrence,   // one value per occurrence; repeatable
  ValuesUntilOption,  // one or more values up to the next option-looking argument; repeatable
};

// Whether an argument must be UTF-8 text or is taken as a path of arbitrary bytes.
enum class Encoding : std::uint8_t { Utf8, Bytes };

struct OptionSpec {
  std::string_view long_name = {};  // without the leading "--"
  char short_name = 0;              // 0: no one-letter form
  std::string_view value_name = {};
  std::string_view help = {};
  Arity arity = Arity::Single;
  Encoding encoding = Encoding::Utf8;
  std::string_view default_value = {};  // shown in the help; the grammar fills defaults
  std::span<const PossibleValue> possible_values = {};
  ValueCheck check = nullptr;
  // Long names (comma-separated) of the options that may not appear together with this one.
  std::string_view excludes = {};
  std::string_view requires_option = {};  // long name of an option this one needs beside it
  // A separate argument that reads as a negative number ("-1", "-0.5") is this option's value rather than an
  // option, so the value parser can refuse it with its own message.
  bool takes_negative_numbers = false;
  // Parsed (so that its refusal can say what it is) but left out of the help: the build does not serve it.
  bool hidden = false;
};

struct PositionalSpec {
  std::string_view value_name;
  std::string_view help;
  Encoding encoding = Encoding::Utf8;
};

struct CommandSpec {
  std::string_view name = {};
  std::string_view alias = {};
  std::string_view help = {};
  std::span<const PositionalSpec> positionals = {};  // each required exactly once, in order
  std::span<const OptionSpec> options = {};
  std::span<const CommandSpec> subcommands = {};     // non-empty: one of them is required
  std::string_view version = {};                     // the top level only
};

struct Matches {
  // Canonical names of the chosen commands below the top level, outermost first.
  std::vector<std::string_view> command_path;
  // Every value given, keyed by the option's long name or the positional's value name, in command-line
  // order; a switch that was given maps to an empty list.
  std::map<std::string_view, std::vector<std::string>, std::less<>> values;

  bool has(std::string_view key) const { return values.contains(key); }
  const std::string* first(std::string_view key) const;
};

// The first value given for `key`, or nothing when it was not given.
std::optional<std::string> optional_text(const Matches& matches, std::string_view key);

// Why parsing did not produce matches: help or version asked for, or a usage error. The text is printed as is.
struct ParseStop {
  enum class Kind : std::uint8_t { Help, Version, UsageError };
  Kind kind;
  std::string text;

  bool to_standard_output() const noexcept { return kind != Kind::UsageError; }
  int exit_status() const noexcept { return kind == Kind::UsageError ? 2 : 0; }
};

// `arguments[0]` is the program name.
std::expected<Matches, ParseStop> parse_command_line(const CommandSpec& root, std::span<const std::string> arguments);

// The help of the command reached by `path` (names below the top level); the long form adds the help of
// each possible value.
std::string render_help(const CommandSpec& root, std::span<const std::string_view> path, bool long_form);

}  // namespace vantrel::cli::command_line
