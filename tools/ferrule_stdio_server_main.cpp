// A method server on standard input and output, for the protocol tests with a real MCP client and for the
// round-trip benchmark; not shipped. Beside the server's own tools it offers two that let a client show
// cancellation (`wait_for_cancel`, `cancelled_calls`), one typed tool (`echo_typed`) and one prompt. With
// `--github-api` it offers the GitHub tools against that address (a stand-in the test serves), and with
// `--github-raw` it reads raw repository files from another.
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "server/args/record_spec.hpp"
#include "server/core/method_server.hpp"
#include "server/core/typed_tool.hpp"
#include "server/stdio/stdio_server.hpp"
#include "server/support/logging.hpp"

namespace {

// Raised by wait_for_cancel and read by cancelled_calls; atomic so that the two may run on
// different threads at once.
std::atomic<int> g_cancelled_calls{0};

const ferrule::args::RecordSpec& wait_args() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for every later use.
  static const ferrule::args::RecordSpec record{
      .type_name = "WaitArgs",
      .description = std::nullopt,
      .fields = {{"seconds", ferrule::args::FieldKind::uint, "Longest wait.", nlohmann::json(30)}},
  };
  return record;
}

const ferrule::args::RecordSpec& echo_args() {
  static const ferrule::args::RecordSpec record{
      .type_name = "EchoArgs",
      .description = std::nullopt,
      .fields = {{"text", ferrule::args::FieldKind::text, "Text to echo.", std::nullopt},
                 {"times", ferrule::args::FieldKind::uint, "Repetitions.", nlohmann::json(1)}},
  };
  return record;
}

// Fills in the route by hand because the body needs the call context, where the stop token lives;
// the handlers given to typed_tool_route below receive only the decoded arguments.
ferrule::core::ToolRoute wait_for_cancel_route() {
  ferrule::core::ToolRoute route;
  route.definition.name = "wait_for_cancel";
  route.definition.description = "Waits until the call is cancelled or `seconds` pass.";
  route.definition.input_schema = ferrule::args::input_schema(wait_args());
  route.call = std::make_shared<const ferrule::core::ToolCall>([](ferrule::core::ToolCallContext& context) {
    auto decoded = ferrule::core::decode_routed_arguments(wait_args(), context);
    // Arguments that do not decode end the call here with the decoder's error, before any waiting
    // or counting.
    if (!decoded) return ferrule::protocol::RpcOutcome(std::unexpected(decoded.error()));
    // The steady clock keeps the wait unaffected by changes to the system time. With `seconds` 0
    // the deadline has already passed at the first check, so the loop body is never entered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds((*decoded)["seconds"].get<std::uint64_t>());
    // The token is polled, so a cancellation is noticed after the current 5 ms sleep rather than
    // at once.
    while (!context.request.cancelled.stop_requested() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked again because the loop ends for either reason; a cancellation that arrives just as the
    // deadline passes still counts as one.
    const bool cancelled = context.request.cancelled.stop_requested();
    // Counted before the outcome is returned, so a client can confirm the cancellation through
    // cancelled_calls without relying on this call's own answer.
    if (cancelled) ++g_cancelled_calls;
    return ferrule::protocol::RpcOutcome(nlohmann::json{
        {"content", {{{"type", "text"}, {"text", cancelled ? "cancelled" : "waited"}}}}, {"isError", false}});
  });
  return route;
}

ferrule::core::ToolRoute cancelled_calls_route() {
  return ferrule::core::typed_tool_route("cancelled_calls", "How many wait_for_cancel calls were cancelled.",
                                         wait_args(), [](const nlohmann::json&) {
                                           return ferrule::core::ToolOutcome{std::to_string(g_cancelled_calls.load()), false};
                                         });
}

ferrule::core::ToolRoute echo_typed_route() {
  return ferrule::core::typed_tool_route("echo_typed", "Echoes `text` `times` times.", echo_args(),
                                         [](const nlohmann::json& decoded) {
                                           std::string text;
                                           const auto times = decoded["times"].get<std::uint64_t>();
                                           // The size is checked before each append, so the text
                                           // can pass 16 MiB (16,777,216 bytes) by less than one
                                           // copy. A 10-byte text with a huge `times` stops after
                                           // 1,677,722 copies, at 16,777,220 bytes.
                                           for (std::uint64_t i = 0; i < times && text.size() < (1u << 24); ++i) {
                                             text += decoded["text"].get<std::string>();
                                           }
                                           return ferrule::core::ToolOutcome{std::move(text), false};
                                         });
}

// Accepts only a whole string of decimal digits with a value above zero: "12" gives 12, while
// "12k" leaves `stop` short of the end, "-1" and "" fail to parse, "0" is refused, and a number
// too large for size_t sets `ec`.
std::optional<std::size_t> parse_size(const char* text) {
  std::size_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, value);
  if (ec != std::errc{} || stop != end || value == 0) return std::nullopt;
  return value;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when serving fails and 0 when it ends without an error.
int main(int argc, char** argv) {
  ferrule::log::init_logging();
  std::vector<std::string> roots;
  ferrule::stdio::StdioLimits limits;
  ferrule::core::MethodServerConfig config;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Every option takes a value, and this is checked before the name is looked up, so an unknown
    // option in last place is reported as lacking a value.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "error: %s needs a value\n", option.c_str());
      return 2;
    }
    // Steps over the value, so that the loop's own increment lands on the next option.
    const char* value = argv[++i];
    if (option == "--source-root") {
      // Repeated options add further roots; for the other options the last value given wins.
      roots.emplace_back(value);
    } else if (option == "--github-api") {
      config.github = true;
      config.github_http.api_base = value;
    } else if (option == "--github-raw") {
      // Sets the address alone; of the options here, only --github-api switches the GitHub tools
      // on.
      config.github_http.raw_base = value;
    } else if (option == "--github-default-repo") {
      config.default_repo_provider = std::make_shared<const ferrule::github::DefaultRepoProvider>(
          [repo = std::string(value)] { return std::optional<std::string>(repo); });
    } else if (option == "--github-retry-wait-ms") {
      const auto size = parse_size(value);
      if (!size) {
        std::fprintf(stderr, "error: %s takes a positive number\n", option.c_str());
        return 2;
      }
      config.github_http.first_retry_wait = std::chrono::milliseconds(*size);
    } else if (option == "--max-line-bytes" || option == "--max-response-bytes" || option == "--max-in-flight") {
      // The three limits share one parse. The conditional below yields the chosen field itself,
      // which is then assigned; its last arm can stand for --max-in-flight because this branch
      // admits no fourth name.
      const auto size = parse_size(value);
      if (!size) {
        std::fprintf(stderr, "error: %s takes a positive number\n", option.c_str());
        return 2;
      }
      (option == "--max-line-bytes"       ? limits.max_line_bytes
       : option == "--max-response-bytes" ? limits.max_response_bytes
                                           : limits.max_in_flight) = *size;
    } else {
      std::fprintf(stderr, "error: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  config.name = "ferrule-stdio-server";
  if (!roots.empty()) config = std::move(config).with_source_roots(roots);
  auto server = ferrule::core::MethodServer::create(std::move(config));
  // The extra tools and the prompt are registered before serving starts, so that the first request
  // can already find them.
  server->register_tool_route(wait_for_cancel_route());
  server->register_tool_route(cancelled_calls_route());
  server->register_tool_route(echo_typed_route());
  ferrule::core::PromptRoute prompt;
  prompt.definition = {{"name", "review-checklist"}, {"description", "A short review checklist."}};
  prompt.handler = std::make_shared<const ferrule::core::PromptHandler>(
      [](const nlohmann::json&, ferrule::protocol::RequestContext&) -> ferrule::protocol::RpcOutcome {
        return nlohmann::json{
            {"messages", {{{"role", "assistant"}, {"content", {{"type", "text"}, {"text", "Check the tests first."}}}}}},
            {"resultType", "complete"}};
      });
  server->register_prompt("review-checklist", std::move(prompt));
  // Descriptors 0 and 1 are standard input and output. Since output carries the protocol, the
  // errors in this function go to standard error.
  if (auto served = ferrule::stdio::serve_stdio(*server, 0, 1, limits); !served) {
    std::fprintf(stderr, "error: %s\n", served.error().c_str());
    return 1;
  }
  return 0;
}
