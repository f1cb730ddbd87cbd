/*
 * Turns a tree of command specifications and the raw argument strings into Matches, or into a
 * ParseStop holding finished text to print. One Parser walks the arguments from left to right and
 * moves a cursor down the tree as subcommands are named, so an option is looked up in the command
 * reached so far. A single value is checked as it is taken; missing positionals and relations
 * between options wait until the end. Help is rendered from the same specifications.
 */
#include "command_line/argument_parser.hpp"

#include <algorithm>
#include <utility>

#include "text/utf8.hpp"

namespace vantrel::cli::command_line {

namespace {

using tessel::text::is_valid_utf8;

// The display of an option in messages and help: "--output <OUTPUT>", "--revs <REVS>...", "--verbose".
std::string option_display(const OptionSpec& option) {
  std::string text = "--" + std::string(option.long_name);
  if (option.arity == Arity::Switch) return text;
  text += " <" + std::string(option.value_name) + ">";
  if (option.arity == Arity::ValuesUntilOption) text += "...";
  return text;
}

// `chain` runs from the root to the command at hand and must not be empty. The root's own name
// gives way to `program`, hence subspan(1): program `p` with a command `build` that has options
// and a positional SOURCE gives "p build [OPTIONS] <SOURCE>".
std::string usage_line(std::string_view program, std::span<const CommandSpec* const> chain) {
  std::string line(program);
  for (const CommandSpec* command : chain.subspan(1)) line += " " + std::string(command->name);
  const CommandSpec& last = *chain.back();
  if (!last.options.empty()) line += " [OPTIONS]";
  for (const PositionalSpec& positional : last.positionals) line += " <" + std::string(positional.value_name) + ">";
  if (!last.subcommands.empty()) line += " <COMMAND>";
  return line;
}

std::string help_hint(std::string_view program, std::span<const CommandSpec* const> chain) {
  std::string path(program);
  for (const CommandSpec* command : chain.subspan(1)) path += " " + std::string(command->name);
  return path + " --help";
}

// A command reached during parsing, with the chain of commands above it.
class CommandCursor {
 public:
  // Keeps the address of the root and a view of the program name, so both must outlive the cursor.
  // The root is never removed, which keeps back() and subspan(1) valid.
  CommandCursor(std::string_view program, const CommandSpec& root) : program_(program) { chain_.push_back(&root); }

  const CommandSpec& command() const { return *chain_.back(); }
  bool at_root() const { return chain_.size() == 1; }
  void enter(const CommandSpec& sub) { chain_.push_back(&sub); }
  std::span<const CommandSpec* const> chain() const { return chain_; }

  // The usage line and the hint describe the command reached so far, so an error after `skill`
  // points at the help of `skill` and not at that of the root.
  ParseStop usage_error(const std::string& message) const {
    return ParseStop{ParseStop::Kind::UsageError, std::string(program_) + ": " + message + "\nusage: " +
                                                      usage_line(program_, chain_) + "\nsee '" +
                                                      help_hint(program_, chain_) + "' for more.\n"};
  }

  // Gives the specified names even where an alias was typed. The root is left out, as render_help
  // expects of its path.
  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    for (const CommandSpec* command : std::span(chain_).subspan(1)) out.push_back(command->name);
    return out;
  }

 private:
  std::string_view program_;
  std::vector<const CommandSpec*> chain_;
};

// Without the test for an empty alias, an empty argument would match the first command that has no
// alias.
const CommandSpec* find_subcommand(const CommandSpec& command, std::string_view name) {
  for (const CommandSpec& sub : command.subcommands) {
    if (sub.name == name || (!sub.alias.empty() && sub.alias == name)) return &sub;
  }
  return nullptr;
}

const OptionSpec* find_long(const CommandSpec& command, std::string_view name) {
  for (const OptionSpec& option : command.options) {
    if (option.long_name == name) return &option;
  }
  return nullptr;
}

// A short_name of 0 means that there is no one-letter form, so such options are passed over before
// the comparison.
const OptionSpec* find_short(const CommandSpec& command, char letter) {
  for (const OptionSpec& option : command.options) {
    if (option.short_name != 0 && option.short_name == letter) return &option;
  }
  return nullptr;
}

// An argument that the parser reads as an option name rather than as a value: it starts with a dash and is
// not the lone dash.
bool looks_like_option(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

// A dash followed by a digit, or by a point and a digit: no option name has that shape.
bool looks_like_negative_number(std::string_view argument) {
  // "-5" and "-.5" pass; "-", "-." and "-x" do not.
  if (argument.size() < 2 || argument.front() != '-') return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(argument[1]) || (argument[1] == '.' && argument.size() > 2 && digit(argument[2]));
}

std::string possible_values_list(const OptionSpec& option) {
  std::string list;
  for (const PossibleValue& value : option.possible_values) {
    if (!list.empty()) list += ", ";
    list += value.name;
  }
  return list;
}

// State of a single parse; run() moves the matches out, so a Parser serves once. Each take_ method
// returns a stop to end the parse, or nothing to go on.
class Parser {
 public:
  // An empty argument list has no arguments[0] to read, so a fixed program name stands in.
  Parser(const CommandSpec& root, std::span<const std::string> arguments)
      : arguments_(arguments), cursor_(arguments.empty() ? std::string_view("vantrel") : arguments[0], root) {}

  std::expected<Matches, ParseStop> run() {
    // A root without subcommands passes this test even with no arguments, and finish() then
    // decides whether anything is missing.
    if (arguments_.size() <= 1 && !cursor_.command().subcommands.empty()) return bare_command_help();
    std::size_t index = 1;
    while (index < arguments_.size()) {
      // The index moves on before the dispatch, so a handler that gets it by reference finds the
      // following argument there and advances it past whatever it consumes.
      const std::string& argument = arguments_[index++];
      std::optional<ParseStop> stop;
      // The order of these tests matters. Once "--" was seen, even "-x" or a second "--" is a
      // positional. The exact "--" must be caught before the prefix test, which would look up an
      // option with an empty name. A lone "-" falls through to the command or positional branches.
      if (options_ended_) {
        stop = take_positional(argument);
      } else if (argument == "--") {
        options_ended_ = true;
      } else if (argument.starts_with("--")) {
        stop = take_long(argument, index);
      } else if (looks_like_option(argument)) {
        stop = take_short(argument, index);
      } else if (!cursor_.command().subcommands.empty()) {
        stop = take_subcommand(argument, index);
        // The command just entered ended the line but needs a subcommand, so its help is shown. If
        // an option or "--" follows it instead, finish() reports the missing command.
        if (!stop && index >= arguments_.size() && !cursor_.command().subcommands.empty()) return bare_command_help();
      } else {
        stop = take_positional(argument);
      }
      if (stop) return std::unexpected(std::move(*stop));
    }
    if (auto stop = finish()) return std::unexpected(std::move(*stop));
    matches_.command_path = cursor_.names();
    // matches_ is a member, so without the move the whole map would be copied.
    return std::move(matches_);
  }

 private:
  // A command that needs a subcommand, invoked with nothing after it, shows its help as a usage error.
  std::unexpected<ParseStop> bare_command_help() const {
    // The kind UsageError keeps this help off standard output and gives exit status 2, unlike the
    // help a user asks for.
    const auto names = cursor_.names();
    return std::unexpected(ParseStop{ParseStop::Kind::UsageError,
                                     render_help(*cursor_.chain().front(), names, false)});
  }

  ParseStop help_stop(bool long_form) const {
    const auto names = cursor_.names();
    return ParseStop{ParseStop::Kind::Help, render_help(*cursor_.chain().front(), names, long_form)};
  }

  std::optional<ParseStop> take_subcommand(const std::string& name, std::size_t& index) {
    // Tested before the lookup, so a subcommand specified under the name `help` could not be
    // reached.
    if (name == "help") return help_command(index);
    const CommandSpec* sub = find_subcommand(cursor_.command(), name);
    if (sub == nullptr) return cursor_.usage_error("unrecognised command '" + name + "'");
    cursor_.enter(*sub);
    return std::nullopt;
  }

  // `help [COMMAND...]`: the help of the named command, below the command where it was written.
  std::optional<ParseStop> help_command(std::size_t& index) {
    // Consumes the rest of the line, and each word must name a command below the previous one:
    // `help skill install` descends twice. With no words the current command's help is shown.
    for (; index < arguments_.size(); ++index) {
      const std::string& name = arguments_[index];
      const CommandSpec* sub = find_subcommand(cursor_.command(), name);
      if (sub == nullptr) return cursor_.usage_error("unrecognised command '" + name + "'");
      cursor_.enter(*sub);
    }
    return help_stop(true);
  }

  std::optional<ParseStop> take_long(const std::string& argument, std::size_t& index) {
    const std::string_view body = std::string_view(argument).substr(2);
    // Only the first '=' splits: "--output=a=b" gives the name "output" and the value "a=b".
    // Without one, `equals` is npos and substr takes the whole body as the name.
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    // The built-in names are recognised only without '=', and `--version` only at a root that has
    // a version text; otherwise they are looked up like any other option.
    if (equals == std::string_view::npos) {
      if (name == "help") return help_stop(true);
      if (name == "version" && cursor_.at_root() && !cursor_.command().version.empty()) return version_stop();
    }
    const OptionSpec* option = find_long(cursor_.command(), name);
    if (option == nullptr) return cursor_.usage_error("unexpected argument '" + argument + "'");
    if (equals != std::string_view::npos) {
      if (option->arity == Arity::Switch) {
        return cursor_.usage_error("the switch '" + option_display(*option) + "' takes no value");
      }
      // An empty text after '=' still counts as a value: `--output=` passes on an empty string,
      // not an absent one.
      return take_values(*option, std::string(body.substr(equals + 1)), index);
    }
    return take_values(*option, std::nullopt, index);
  }

  std::optional<ParseStop> take_short(const std::string& argument, std::size_t& index) {
    // looks_like_option() has established that there are at least two characters.
    const char letter = argument[1];
    if (argument.size() == 2) {
      if (letter == 'h') return help_stop(false);
      if (letter == 'V' && cursor_.at_root() && !cursor_.command().version.empty()) return version_stop();
    }
    const OptionSpec* option = find_short(cursor_.command(), letter);
    if (option == nullptr) return cursor_.usage_error("unexpected argument '" + argument + "'");
    // One-letter switches cannot be joined: "-ab" is refused when `a` is a switch, and not read as
    // `-a -b`.
    if (option->arity == Arity::Switch) {
      if (argument.size() > 2) return cursor_.usage_error("unexpected argument '" + argument + "'");
      return take_values(*option, std::nullopt, index);
    }
    // Everything after the letter is the value, so "-ofile" gives "file" and "-o=file" gives
    // "=file".
    if (argument.size() > 2) return take_values(*option, argument.substr(2), index);
    return take_values(*option, std::nullopt, index);
  }

  ParseStop version_stop() const {
    return ParseStop{ParseStop::Kind::Version,
                     std::string(cursor_.chain().front()->name) + " " + std::string(cursor_.command().version) + "\n"};
  }

  // Records one occurrence of `option`; `attached` is a value written in the same argument.
  std::optional<ParseStop> take_values(const OptionSpec& option, std::optional<std::string> attached,
                                       std::size_t& index) {
    const bool repeatable = option.arity == Arity::OnePerOccurrence || option.arity == Arity::ValuesUntilOption;
    // The entry is made before any value is read. For a switch this empty entry is the whole
    // record that it was given, and a failed insertion reveals a repeated option.
    auto [slot, inserted] = matches_.values.try_emplace(option.long_name);
    if (!inserted && !repeatable) {
      return cursor_.usage_error("the argument '" + option_display(option) + "' cannot be used more than once");
    }
    if (option.arity == Arity::Switch) return std::nullopt;

    std::vector<std::string> taken;
    // An attached value is taken whatever it looks like. A separate one must not look like an
    // option, except that "-1" is accepted where the option takes negative numbers; a lone "-"
    // counts as a value.
    if (attached) {
      taken.push_back(std::move(*attached));
    } else if (index < arguments_.size() &&
               (!looks_like_option(arguments_[index]) ||
                (option.takes_negative_numbers && looks_like_negative_number(arguments_[index])))) {
      taken.push_back(arguments_[index++]);
    }
    // `--revs a b --verbose` takes a and b. `--revs=a b` takes only a, and b is then read as a
    // command or positional.
    if (option.arity == Arity::ValuesUntilOption && !attached) {
      while (index < arguments_.size() && !looks_like_option(arguments_[index])) taken.push_back(arguments_[index++]);
    }
    if (taken.empty()) {
      return cursor_.usage_error("the argument '" + option_display(option) + "' needs a value, and none was given");
    }
    // Occurrences add to the same list: `--revs a --revs b c` ends as a, b, c. The check comes
    // before the move, which leaves `value` unspecified.
    for (std::string& value : taken) {
      if (auto stop = check_value(option, value)) return stop;
      slot->second.push_back(std::move(value));
    }
    return std::nullopt;
  }

  std::optional<ParseStop> check_value(const OptionSpec& option, const std::string& value) const {
    // Comes first because the messages below quote the value, while this one leaves the invalid
    // bytes out.
    if (option.encoding == Encoding::Utf8 && !is_valid_utf8(value)) {
      return cursor_.usage_error("the value of '" + option_display(option) + "' is not valid UTF-8");
    }
    const std::string prefix = "invalid value '" + value + "' for '" + option_display(option) + "'";
    if (!option.possible_values.empty()) {
      const bool known = std::ranges::any_of(option.possible_values,
                                             [&](const PossibleValue& candidate) { return candidate.name == value; });
      if (!known) return cursor_.usage_error(prefix + "; possible values: " + possible_values_list(option));
    }
    if (option.check != nullptr) {
      if (auto message = option.check(value)) return cursor_.usage_error(prefix + ": " + *message);
    }
    return std::nullopt;
  }

  std::optional<ParseStop> take_positional(const std::string& argument) {
    const CommandSpec& command = cursor_.command();
    // Reached only after "--"; before it, run() hands such an argument to take_subcommand.
    if (!command.subcommands.empty()) return cursor_.usage_error("unrecognised command '" + argument + "'");
    if (positionals_taken_ >= command.positionals.size()) {
      return cursor_.usage_error("unexpected argument '" + argument + "'");
    }
    const PositionalSpec& positional = command.positionals[positionals_taken_++];
    if (positional.encoding == Encoding::Utf8 && !is_valid_utf8(argument)) {
      return cursor_.usage_error("the value of '<" + std::string(positional.value_name) + ">' is not valid UTF-8");
    }
    // Positionals share this map with the options, so a value name must differ from every long
    // name of the same command.
    matches_.values[positional.value_name].push_back(argument);
    return std::nullopt;
  }

  std::optional<ParseStop> finish() const {
    const CommandSpec& command = cursor_.command();
    if (!command.subcommands.empty()) return cursor_.usage_error("a command is required");
    if (positionals_taken_ < command.positionals.size()) {
      std::string missing;
      // Names just the unfilled ones: with SOURCE and TARGET specified and one argument given, the
      // message ends in <TARGET>.
      for (const PositionalSpec& positional : command.positionals.subspan(positionals_taken_)) {
        missing += " <" + std::string(positional.value_name) + ">";
      }
      return cursor_.usage_error("a required argument was not given:" + missing);
    }
    // Relations are tested once everything is read, since either option may come first on the
    // line. Defaults are not in the matches, so they neither conflict with an option nor satisfy a
    // requirement.
    for (const OptionSpec& option : command.options) {
      if (!matches_.has(option.long_name)) continue;
      // For "a,b" the first pass finds the comma at 1, tests "a" and leaves "b"; the second finds
      // none, tests "b" and leaves an empty rest, which ends the loop.
      for (std::string_view rest = option.excludes; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view excluded = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!matches_.has(excluded)) continue;
        // The result is dereferenced untested, so names in `excludes` and `requires_option` must
        // be long names of options of the same command.
        const OptionSpec* other = find_long(command, excluded);
        return cursor_.usage_error("the argument '" + option_display(option) + "' cannot be used with '" +
                                   option_display(*other) + "'");
      }
      if (!option.requires_option.empty() && !matches_.has(option.requires_option)) {
        const OptionSpec* other = find_long(command, option.requires_option);
        return cursor_.usage_error("the argument '" + option_display(option) + "' requires '" +
                                   option_display(*other) + "'");
      }
    }
    return std::nullopt;
  }

  std::span<const std::string> arguments_;
  CommandCursor cursor_;
  Matches matches_;
  // Also the index of the next positional specification to fill.
  std::size_t positionals_taken_ = 0;
  // Set by "--" and never cleared.
  bool options_ended_ = false;
};

void append_entry(std::string& out, const std::string& head, std::string_view help) {
  out += "  " + head;
  constexpr std::size_t kColumn = 28;
  // Help texts start at column 28. A head of 10 characters gets 16 spaces after it, and one of 25
  // gets a single space; from 26 on the help moves to a line of its own.
  if (head.size() + 2 < kColumn) {
    out.append(kColumn - head.size() - 2, ' ');
  } else {
    out += "\n";
    out.append(kColumn, ' ');
  }
  out += help;
  out += "\n";
}

std::string option_head(const OptionSpec& option) {
  // Four spaces are as wide as "-x, ", so the long names line up.
  std::string head = option.short_name != 0 ? "-" + std::string(1, option.short_name) + ", " : "    ";
  return head + option_display(option);
}

std::string option_help(const OptionSpec& option, bool long_form) {
  std::string help(option.help);
  if (!option.default_value.empty()) help += " [default: " + std::string(option.default_value) + "]";
  if (!option.possible_values.empty()) {
    // Values get a line each only when the long form is asked for and at least one of them has a
    // help text; otherwise they are listed in brackets.
    if (long_form && std::ranges::any_of(option.possible_values, [](const PossibleValue& v) { return !v.help.empty(); })) {
      help += "\n";
      for (const PossibleValue& value : option.possible_values) {
        help += std::string(30, ' ') + "- " + std::string(value.name);
        if (!value.help.empty()) help += ": " + std::string(value.help);
        help += "\n";
      }
      // Drops the last line break, because append_entry adds its own.
      help.pop_back();
    } else {
      help += " [possible values: " + possible_values_list(option) + "]";
    }
  }
  return help;
}

}  // namespace

// Null means either that the key was not given or that it is a switch, whose list is empty; ask
// has() about a switch. The pointer refers into `values` and lasts no longer than the list it
// points into.
const std::string* Matches::first(std::string_view key) const {
  const auto found = values.find(key);
  if (found == values.end() || found->second.empty()) return nullptr;
  return &found->second.front();
}

std::optional<std::string> optional_text(const Matches& matches, std::string_view key) {
  const std::string* text = matches.first(key);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// The keys and the command path in the result are views of names in the specification, so the
// texts behind `root` must outlive the Matches.
std::expected<Matches, ParseStop> parse_command_line(const CommandSpec& root, std::span<const std::string> arguments) {
  return Parser(root, arguments).run();
}

std::string render_help(const CommandSpec& root, std::span<const std::string_view> path, bool long_form) {
  std::vector<const CommandSpec*> chain{&root};
  for (std::string_view name : path) {
    const CommandSpec* sub = find_subcommand(*chain.back(), name);
    // An unknown name ends the descent, and the help shown is that of the last command found.
    if (sub == nullptr) break;
    chain.push_back(sub);
  }
  const CommandSpec& command = *chain.back();
  std::string out;
  if (!command.help.empty()) out += std::string(command.help) + "\n\n";
  // Uses the root's name, whereas usage errors use arguments[0]; a caller who wants both alike
  // sets the root's name first.
  out += "Usage: " + usage_line(root.name, chain) + "\n";

  if (!command.subcommands.empty()) {
    out += "\nCommands:\n";
    for (const CommandSpec& sub : command.subcommands) {
      std::string help(sub.help);
      if (!sub.alias.empty()) help += " [alias: " + std::string(sub.alias) + "]";
      append_entry(out, std::string(sub.name), help);
    }
    // The parser handles `help`, `-h` and `-V` itself and no specification lists them, so their
    // rows are added by hand.
    append_entry(out, "help", "Print the help of the given command");
  }
  if (!command.positionals.empty()) {
    out += "\nArguments:\n";
    for (const PositionalSpec& positional : command.positionals) {
      append_entry(out, "<" + std::string(positional.value_name) + ">", positional.help);
    }
  }
  out += "\nOptions:\n";
  for (const OptionSpec& option : command.options) {
    if (!option.hidden) append_entry(out, option_head(option), option_help(option, long_form));
  }
  append_entry(out, "-h, --help", long_form ? "Print help (a summary with '-h')" : "Print help (more with '--help')");
  // The same condition under which the parser accepts the version option.
  if (chain.size() == 1 && !command.version.empty()) append_entry(out, "-V, --version", "Print version");
  return out;
}

}  // namespace vantrel::cli::command_line
