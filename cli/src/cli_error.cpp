/*
 * Words the failures a command reports; chain_text walks the linked causes from the outermost
 * inwards.
 */
#include "cli_error.hpp"

#include <system_error>

namespace vantrel::cli {

CliError CliError::stale_graph(std::string_view graph, std::string_view reason) {
  CliError error("--require-fresh: refusing to query " + std::string(graph) + " \u2014 " + std::string(reason));
  // Nothing else sets this flag, so is_stale_graph() identifies the refusal without reading its
  // text.
  error.stale_graph_ = true;
  return error;
}

CliError CliError::system(int error_number) { return CliError(std::system_category().message(error_number)); }

std::string CliError::chain_text() const {
  std::string text = message_;
  for (const CliError* cause = cause_.get(); cause != nullptr; cause = cause->cause_.get()) {
    text += ": ";
    text += cause->message_;
  }
  return text;
}

}  // namespace vantrel::cli
