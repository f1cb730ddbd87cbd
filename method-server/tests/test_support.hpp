#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

#include "server/core/method_server.hpp"
#include "server/support/child_process.hpp"
#include "server/protocol/session.hpp"

namespace ferrule::testing {

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferrule-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    path_ = std::filesystem::canonical(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& relative, std::string_view content) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  std::filesystem::path path_;
};

// git with a fixed identity and branch name, run beside the code under test rather than through it; its standard
// output without the final line feeds. A failing git fails the test.
inline std::string git_at(const std::filesystem::path& dir, std::vector<std::string> arguments) {
  std::vector<std::string> command{"git", "-C", dir.string(), "-c", "user.name=t", "-c", "user.email=t@example.org",
                                   "-c", "init.defaultBranch=main"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const auto output = support::run_program(command);
  EXPECT_TRUE(output && output->exit_status == 0) << arguments.front() << ": " << (output ? output->err : output.error());
  return output ? std::string(output->out.substr(0, output->out.find_last_not_of('\n') + 1)) : std::string();
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One client session talking to a server in process.
struct Client {
  std::shared_ptr<core::MethodServer> server;
  std::shared_ptr<protocol::ClientSession> session = std::make_shared<protocol::ClientSession>();

  protocol::RpcOutcome request(const std::string& method, nlohmann::json params = nlohmann::json::object()) {
    protocol::RequestContext context;
    context.session = session.get();
    return server->handle_request(method, params, context);
  }
  void initialize(const std::string& version = "2025-06-18") {
    (void)request("initialize", {{"protocolVersion", version}, {"capabilities", nlohmann::json::object()},
                                 {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
  }
  protocol::RpcOutcome call(const std::string& tool, std::optional<nlohmann::json> arguments = std::nullopt) {
    nlohmann::json params = {{"name", tool}};
    if (arguments) params["arguments"] = *arguments;
    return request("tools/call", params);
  }
  // The text of a successful tool call's only block.
  std::string call_text(const std::string& tool, std::optional<nlohmann::json> arguments = std::nullopt) {
    auto result = call(tool, std::move(arguments));
    if (!result) return "RPC ERROR " + std::to_string(result.error().code) + ": " + result.error().message;
    return (*result)["content"][0]["text"].get<std::string>();
  }
};

}  // namespace ferrule::testing
