#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule::log {

enum class Level { trace = 0, debug = 1, info = 2, warn = 3, error = 4 };

struct Field {
  std::string_view name;
  std::string value;
};

// A level filter in directive form: "warn", or "info,ferrule::server::watch=warn". A target directive applies
// to every target that starts with it; the longest matching one wins, a bare level covers the rest.
class LogFilter {
 public:
  static std::optional<LogFilter> parse(std::string_view directives);
  static LogFilter info();
  bool allows(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;  // empty for the bare level
    Level level;
  };
  std::vector<Directive> directives_;
};

// One event as a receiver sees it; `text` is the message followed by its fields as name=value.
struct Event {
  Level level;
  std::string_view target;
  std::string_view text;
};

class Receiver {
 public:
  virtual ~Receiver() = default;
  virtual bool wants(Level level, std::string_view target) const = 0;
  virtual void receive(const Event& event) = 0;
};

// The process-wide receiver is installed once: a later installation is refused (false) and the first stays.
bool install_receiver(std::shared_ptr<Receiver> receiver);

// A program that runs another program's modules under its own name: targets that begin with `from` (the whole
// target or up to a "::") are written, and filtered, as beginning with `to`. Empty `from`: no renaming.
struct TargetRename {
  std::string from;
  std::string to;
};

// Installs the standard-error receiver under the filter named by SPDLOG_LEVEL, "info" when that is unset or does
// not parse. Lines never carry colour codes: standard output is the MCP channel and standard error is often a
// file, where escapes are noise.
void init_logging(TargetRename rename = {});

// Before any receiver is installed events go nowhere. A line that cannot be made or written (memory refused)
// is dropped: logging never fails the code that logs, which often runs where nothing could answer the failure.
void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {}) noexcept;

}  // namespace ferrule::log
