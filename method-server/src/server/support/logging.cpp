/*
 * Carries log events from any thread to one process-wide receiver, by default one that writes to
 * standard error. init_logging builds that receiver from a filter and a renaming and installs it;
 * emit then asks it whether the event is wanted, and only then joins message and fields into one
 * text and hands it over. The filter picks a threshold per target from its directives.
 * Installation publishes a raw pointer through an atomic, which is the state that emit shares with
 * it.
 */
#include "server/support/logging.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "server/support/quoted.hpp"

namespace ferrule::log {
namespace {

// Matches a level name without regard to ASCII case: setting bit 0x20 turns "WARN" into "warn".
// The lengths must agree, so "warning" is no level.
std::optional<Level> parse_level(std::string_view word) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info},
      {"warn", Level::warn},   {"error", Level::error},
  };
  for (const auto& [name, level] : kNames) {
    if (word.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if ((word[i] | 0x20) != name[i]) same = false;
    }
    if (same) return level;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
  }
  // Reached only by a value outside the enumeration.
  return spdlog::level::info;
}

// Filters and writes under the renamed target, so directives must name the new prefix. The sink
// does its own locking, which lets several threads call receive at once.
class StderrReceiver final : public Receiver {
 public:
  StderrReceiver(LogFilter filter, TargetRename rename) : filter_(std::move(filter)), rename_(std::move(rename)) {
    // The plain (not colour) sink: no escape sequence reaches the stream whatever the terminal says.
    sink_.set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %5l %v",
                                                                    spdlog::pattern_time_type::utc, "\n"));
  }
  bool wants(Level level, std::string_view target) const override {
    // The common case without a renaming is decided without building a string.
    if (!renames(target)) return filter_.allows(level, target);
    return filter_.allows(level, renamed(target));
  }
  void receive(const Event& event) override {
    std::string line = renames(event.target) ? renamed(event.target) : std::string(event.target);
    line += ": ";
    line += event.text;
    // The sink is called directly, without an spdlog logger; filtering has already happened
    // through wants.
    const spdlog::details::log_msg message(spdlog::source_loc{}, "", to_spdlog(event.level), line);
    sink_.log(message);
  }

 private:
  // A prefix counts only at a "::" border: with `from` "a::b", the targets "a::b" and "a::b::c"
  // are renamed and "a::bc" is not.
  bool renames(std::string_view target) const {
    if (rename_.from.empty() || !target.starts_with(rename_.from)) return false;
    return target.size() == rename_.from.size() || target.substr(rename_.from.size()).starts_with("::");
  }
  // Expects a target for which renames() holds; otherwise the cut would fall in the wrong place or
  // past the end.
  std::string renamed(std::string_view target) const {
    return rename_.to + std::string(target.substr(rename_.from.size()));
  }

  LogFilter filter_;
  TargetRename rename_;
  spdlog::sinks::stderr_sink_mt sink_;
};

// The one process-wide receiver. It is set once and never replaced, so readers need no lock: the shared pointer
// is published through the atomic and lives until the process ends.
std::atomic<Receiver*> g_receiver{nullptr};

}  // namespace

// Empty items are skipped, so "info,,a=warn" holds two directives, but one unreadable item rejects
// the whole text. A text without any directive is rejected too, which lets the caller fall back to
// its default.
std::optional<LogFilter> LogFilter::parse(std::string_view directives) {
  LogFilter filter;
  while (true) {
    const std::size_t comma = directives.find(',');
    const std::string_view item = trim(directives.substr(0, comma));
    if (!item.empty()) {
      const std::size_t equals = item.find('=');
      Directive directive{};
      if (equals == std::string_view::npos) {
        const auto level = parse_level(item);
        if (!level) return std::nullopt;
        directive.level = *level;
      } else {
        const std::string_view target = trim(item.substr(0, equals));
        // Only the first "=" splits the item, so in "a=b=info" the level would be "b=info" and the
        // parse fails.
        const auto level = parse_level(trim(item.substr(equals + 1)));
        if (target.empty() || !level) return std::nullopt;
        directive.target = std::string(target);
        directive.level = *level;
      }
      filter.directives_.push_back(std::move(directive));
    }
    if (comma == std::string_view::npos) break;
    directives.remove_prefix(comma + 1);
  }
  if (filter.directives_.empty()) return std::nullopt;
  return filter;
}

LogFilter LogFilter::info() {
  LogFilter filter;
  filter.directives_.push_back(Directive{.target = {}, .level = Level::info});
  return filter;
}

// For "info,a=warn,a::b=debug", the target "a::b::c" gets debug, "a::x" gets warn and "ab" gets
// info.
bool LogFilter::allows(Level level, std::string_view target) const {
  // Without a bare level, targets no directive names are shown from "error" only.
  Level threshold = Level::error;
  std::size_t best = 0;
  bool matched_target = false;
  for (const Directive& directive : directives_) {
    if (directive.target.empty()) {
      // A bare level must not override a target match found earlier, so the order of the two kinds
      // does not matter; among bare levels the last one holds.
      if (!matched_target) threshold = directive.level;
      continue;
    }
    const bool prefix = target.starts_with(directive.target) &&
                        (target.size() == directive.target.size() || target.substr(directive.target.size()).starts_with("::"));
    // With ">=", the later of two directives for the same target wins.
    if (prefix && directive.target.size() >= best) {
      best = directive.target.size();
      threshold = directive.level;
      matched_target = true;
    }
  }
  // Relies on Level's values rising with severity.
  return level >= threshold;
}

// `keeper` owns the receiver, and the lock makes the test and the installation one step when two
// threads install at once.
bool install_receiver(std::shared_ptr<Receiver> receiver) {
  static std::mutex install_mutex;
  static std::shared_ptr<Receiver> keeper;
  std::lock_guard lock(install_mutex);
  if (keeper) return false;
  keeper = std::move(receiver);
  // The release store pairs with the acquire load in emit, so a thread that sees the pointer also
  // sees the finished receiver.
  g_receiver.store(keeper.get(), std::memory_order_release);
  return true;
}

void init_logging(TargetRename rename) {
  std::optional<LogFilter> filter;
  if (const char* value = std::getenv("SPDLOG_LEVEL"); value != nullptr && support::is_valid_utf8(value)) {
    filter = LogFilter::parse(value);
  }
  // When a receiver is already installed, this one is discarded and the refusal is ignored.
  install_receiver(std::make_shared<StderrReceiver>(filter ? *filter : LogFilter::info(), std::move(rename)));
}

void emit(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) noexcept {
  Receiver* receiver = g_receiver.load(std::memory_order_acquire);
  try {
    // Asked before the text is built, so an unwanted event costs no joined string.
    if (receiver == nullptr || !receiver->wants(level, target)) return;
    std::string text(message);
    for (const Field& field : fields) {
      text += ' ';
      text += field.name;
      text += '=';
      text += field.value;
    }
    receiver->receive(Event{.level = level, .target = target, .text = text});
  } catch (...) {
    // dropped: see the header
  }
}

}  // namespace ferrule::log
