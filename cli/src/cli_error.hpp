#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::cli {

// A failed command: a message and, optionally, the failure that caused it. The refusal of `query
// --require-fresh` is kept apart from every other failure so that a front end can give it its own exit status.
class CliError {
 public:
  explicit CliError(std::string message) : message_(std::move(message)) {}
  CliError(std::string message, CliError cause)
      : message_(std::move(message)), cause_(std::make_shared<const CliError>(std::move(cause))) {}

  // "--require-fresh: refusing to query {graph} — {reason}"
  static CliError stale_graph(std::string_view graph, std::string_view reason);
  // An operating-system failure, its text as the C library words it.
  static CliError system(int error_number);

  const std::string& message() const noexcept { return message_; }
  const CliError* cause() const noexcept { return cause_.get(); }
  bool is_stale_graph() const noexcept { return stale_graph_; }

  // The message and every cause, outermost first, joined by ": ".
  std::string chain_text() const;

 private:
  std::string message_;
  std::shared_ptr<const CliError> cause_;
  bool stale_graph_ = false;
};

}  // namespace vantrel::cli
