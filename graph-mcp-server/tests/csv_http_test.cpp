/*
 * Checks the CSV server in three layers, each using less scaffolding than the next. First the
 * configuration block is parsed into off, a config or an error; then single requests are answered
 * by a direct call against a prepared directory; last a real listener is started and queried with
 * curl. The listener tests pass port 0 or leave it out and read the port in use from the server's
 * handle, and they hold the returned server while curl runs. They are skipped where curl is not
 * installed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "builder/working_tree_build.hpp"
#include "graph/engine/engine.hpp"
#include "graph/parallel/thread_start.hpp"
#include "http/csv_http_config.hpp"
#include "http/csv_http_request.hpp"
#include "http/csv_http_server.hpp"
#include "scratch_tree.hpp"

namespace tessel::mcp::http {
namespace {

using tessel::mcp::testing::write_file;

std::filesystem::path scratch_dir(const char* stem) { return tessel::mcp::testing::make_scratch_dir(stem); }
void write(const std::filesystem::path& path, const std::string& content) { write_file(path, content); }

// ---- configuration -------------------------------------------------------------------------------------------

struct ConfigCase {
  const char* name;
  // An empty optional stands for a missing block, which is distinct from a block that holds JSON
  // null; both turn the server off.
  std::optional<nlohmann::json> value;
  const char* expected;  // "off", "dir|origin|port", or the error text
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const std::expected<std::optional<CsvHttpConfig>, std::string>& parsed) {
  if (!parsed) return parsed.error();
  if (!*parsed) return "off";
  return (*parsed)->dir.string() + "|" + (*parsed)->cors_origin.value_or("<none>") + "|" + std::to_string((*parsed)->port);
}

class CsvHttpConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(CsvHttpConfigTest, ParsesTheExtensionBlock) {
  // "/base" is what relative directories are resolved against: "out/csv" becomes "/base/out/csv",
  // while "/srv/csv" is absolute and stays as it is.
  EXPECT_EQ(describe(parse_csv_http_server_config(GetParam().value, "/base")), GetParam().expected);
}

// Wrong types are treated unevenly: a bad dir or cors_origin counts as absent, but a bad port is
// an error. The port has two messages: text and lists fail as not a number, while 8080.5, -1 and
// 70000 are numbers that do not fit 16 bits. 65535 is the highest value accepted. The braces
// around 1, true and null form a JSON array because they do not start with a string key.
INSTANTIATE_TEST_SUITE_P(
    Values, CsvHttpConfigTest,
    ::testing::Values(
        ConfigCase{"Absent", std::nullopt, "off"}, ConfigCase{"Null", nlohmann::json(nullptr), "off"},
        ConfigCase{"False", nlohmann::json(false), "off"},
        ConfigCase{"True", nlohmann::json(true), "/base/temp|<none>|0"},
        ConfigCase{"EmptyMapping", nlohmann::json::object(), "/base/temp|<none>|0"},
        ConfigCase{"AllKeys", nlohmann::json{{"port", 8080}, {"dir", "out/csv"}, {"cors_origin", "http://a.test"}},
                   "/base/out/csv|http://a.test|8080"},
        ConfigCase{"AbsoluteDirUnchanged", nlohmann::json{{"dir", "/srv/csv"}}, "/srv/csv|<none>|0"},
        ConfigCase{"WrongTypesCountAsAbsent", nlohmann::json{{"dir", 3}, {"cors_origin", false}}, "/base/temp|<none>|0"},
        ConfigCase{"HighestPort", nlohmann::json{{"port", 65535}}, "/base/temp|<none>|65535"},
        ConfigCase{"FractionalPort", nlohmann::json{{"port", 8080.5}}, "csv_http_server.port must fit in u16"},
        ConfigCase{"NegativePort", nlohmann::json{{"port", -1}}, "csv_http_server.port must fit in u16"},
        ConfigCase{"PortTooLarge", nlohmann::json{{"port", 70000}}, "csv_http_server.port must fit in u16"},
        ConfigCase{"PortAsText", nlohmann::json{{"port", "8080"}},
                   "csv_http_server.port must be a number (got: String(\"8080\"))"},
        ConfigCase{"PortAsList", nlohmann::json{{"port", {1, true, nullptr}}},
                   "csv_http_server.port must be a number (got: Array [Number(1), Bool(true), Null])"},
        ConfigCase{"Number", nlohmann::json(3),
                   "extensions.csv_http_server must be a mapping or boolean (got: Number(3))"},
        ConfigCase{"Text", nlohmann::json("on\n"),
                   "extensions.csv_http_server must be a mapping or boolean (got: String(\"on\\n\"))"},
        // A line feed in the origin would let the manifest write response headers of its own.
        ConfigCase{"OriginWithLineFeed", nlohmann::json{{"cors_origin", "a\r\nSet-Cookie: x=1"}},
                   "csv_http_server.cors_origin must hold only tabs and visible characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one request, without a socket ---------------------------------------------------------------------------

class CsvHttpRequestTest : public ::testing::Test {
 protected:
  // Builds one tree for a whole suite, as its tests just read it. GoogleTest runs this once for
  // the plain tests and once more for the parameterized suite derived from this class; each run
  // makes its own tree and the matching teardown removes it, so the shared pointer never serves
  // two suites at once.
  static void SetUpTestSuite() {
    scratch_ = new std::filesystem::path(scratch_dir("csv-http-request"));
    write(*scratch_ / "served/a.csv", "x,y\n1,2\n");
    // Needs a file system that tells upper from lower case; otherwise this would overwrite a.csv.
    write(*scratch_ / "served/A.CSV", "upper\n");
    write(*scratch_ / "served/sub/b.csv", "nested\n");
    // Lies beside the served directory, not in it, so any answer with this content would mean a
    // request got out.
    write(*scratch_ / "secret.csv", "outside\n");
    // The two links differ in where they lead: out.csv resolves to a file outside the served
    // directory, in.csv to one inside. The pair shows that the resolved location decides, not the
    // fact that the entry is a link.
    std::filesystem::create_symlink(*scratch_ / "secret.csv", *scratch_ / "served/out.csv");
    std::filesystem::create_symlink(*scratch_ / "served/a.csv", *scratch_ / "served/in.csv");
    ::mkfifo((*scratch_ / "served/pipe.csv").c_str(), 0600);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    // The path is still needed here, so the tree is removed before the pointer is deleted.
    std::filesystem::remove_all(*scratch_, ignored);
    delete scratch_;
  }
  static std::filesystem::path* scratch_;
};
// Null until a suite's setup runs; the tests may dereference it because setup comes before the
// first of them.
std::filesystem::path* CsvHttpRequestTest::scratch_ = nullptr;

struct RequestCase {
  const char* name;
  const char* method;
  const char* target;
  unsigned status;
  const char* body;
  const char* content_type;  // "" for the plain answers, which carry the CORS method header instead
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Inherits the prepared tree and adds the parameter through the interface class, which avoids a
// second Test base.
class CsvHttpRequestCaseTest : public CsvHttpRequestTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(CsvHttpRequestCaseTest, AnswersByTheRules) {
  const RequestCase& c = GetParam();
  // No socket is opened, so port 0 plays no part in the answer; the directory and the origin do.
  const CsvHttpServerHandle handle{*scratch_ / "served", "http://app.test", 0};
  const CsvHttpResponse response = serve_csv_request(c.method, c.target, handle);
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.body, c.body);
  // Headers are compared as an ordered list, so a missing, extra or reordered header fails the
  // case.
  std::vector<std::pair<std::string, std::string>> expected;
  if (*c.content_type != '\0') {
    expected = {{"Content-Type", c.content_type}, {"Access-Control-Allow-Origin", "http://app.test"}, {"Cache-Control", "no-store"}};
  } else {
    expected = {{"Access-Control-Allow-Origin", "http://app.test"}, {"Access-Control-Allow-Methods", "GET, OPTIONS"}};
  }
  EXPECT_EQ(response.headers, expected);
}

// The target is judged as text before the disk is consulted: /sub/b.csv exists but gets 400
// because of its separator. Percent escapes are not decoded, so %2e%2e%2fsecret.csv is one odd
// name that does not exist, hence 404 and not 400. A dot names the directory, and a FIFO is no
// regular file, so both are 404; opening the FIFO to read could block. The suffix test is
// case-sensitive, which makes A.CSV an octet stream. OPTIONS gets 204 whatever the path.
INSTANTIATE_TEST_SUITE_P(
    Requests, CsvHttpRequestCaseTest,
    ::testing::Values(
        RequestCase{"File", "GET", "/a.csv", 200, "x,y\n1,2\n", "text/csv; charset=utf-8"},
        RequestCase{"QueryIgnored", "GET", "/a.csv?x=1", 200, "x,y\n1,2\n", "text/csv; charset=utf-8"},
        RequestCase{"LeadingSlashes", "GET", "//a.csv", 200, "x,y\n1,2\n", "text/csv; charset=utf-8"},
        RequestCase{"UpperCaseNameIsNotCsv", "GET", "/A.CSV", 200, "upper\n", "application/octet-stream"},
        RequestCase{"LinkInside", "GET", "/in.csv", 200, "x,y\n1,2\n", "text/csv; charset=utf-8"},
        RequestCase{"Root", "GET", "/", 400, "invalid path", ""},
        RequestCase{"Subdirectory", "GET", "/sub/b.csv", 400, "invalid path", ""},
        RequestCase{"Backslash", "GET", "/sub\\b.csv", 400, "invalid path", ""},
        RequestCase{"Parent", "GET", "/..", 400, "invalid path", ""},
        RequestCase{"EncodedParentIsJustAName", "GET", "/%2e%2e%2fsecret.csv", 404, "not found", ""},
        RequestCase{"Dot", "GET", "/.", 404, "not found", ""},
        RequestCase{"Missing", "GET", "/none.csv", 404, "not found", ""},
        RequestCase{"LinkOutside", "GET", "/out.csv", 403, "forbidden", ""},
        RequestCase{"FifoIsNotRead", "GET", "/pipe.csv", 404, "not found", ""},
        RequestCase{"Head", "HEAD", "/a.csv", 405, "only GET is supported", ""},
        RequestCase{"Post", "POST", "/a.csv", 405, "only GET is supported", ""},
        RequestCase{"Preflight", "OPTIONS", "/anything/at/all", 204, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CsvHttpRequestTest, WithoutAnOriginEveryAnswerAllowsAny) {
  const CsvHttpServerHandle handle{*scratch_ / "served", std::nullopt, 0};
  // The three methods produce the three kinds of answer: 200 with a file, 405 and 204.
  for (const char* method : {"GET", "POST", "OPTIONS"}) {
    const CsvHttpResponse response = serve_csv_request(method, "/a.csv", handle);
    // Must be an ASSERT, because the next check indexes into the headers.
    ASSERT_GE(response.headers.size(), 2u) << method;
    // A file answer puts Content-Type first, so the origin header is at index 1 there and at index
    // 0 in the plain answers.
    EXPECT_EQ(response.headers[response.status == 200 ? 1 : 0],
              (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"}))
        << method;
  }
}

TEST_F(CsvHttpRequestTest, AVanishedDirectoryIsAServerFault) {
  // This directory was never created. A missing file in an existing directory gives 404, while a
  // missing directory gives 500.
  const CsvHttpServerHandle handle{*scratch_ / "removed", std::nullopt, 0};
  const CsvHttpResponse response = serve_csv_request("GET", "/a.csv", handle);
  EXPECT_EQ(response.status, 500u);
  EXPECT_EQ(response.body, "server misconfigured");
}

// ---- the listener, answered to a real HTTP client ------------------------------------------------------------

std::optional<std::filesystem::path> program_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::stringstream directories(path);
  // Walks PATH in order and takes the first match, as a shell would. An empty entry leaves just
  // the name, which is looked up in the current directory.
  for (std::string directory; std::getline(directories, directory, ':');) {
    const auto candidate = std::filesystem::path(directory) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct CurlAnswer {
  // Stays -1 when the command could not be started or did not exit normally, so a check against 0
  // or 7 cannot pass by accident.
  int exit_code = -1;
  std::string output;  // status line, headers and body, as `curl -i` prints them
};

// The arguments go through a shell unquoted, so they must hold no characters special to it.
// Forcing HTTP/1.1 fixes the start of the status line that the tests compare, and the time limit
// turns a server that never answers into a failure instead of a hang.
CurlAnswer run_curl(const std::filesystem::path& curl, const std::string& arguments) {
  CurlAnswer answer;
  const std::string command = curl.string() + " -s -i --http1.1 --max-time 20 " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return answer;
  char chunk[4096];
  // Appends by length, not as a C string, so zero bytes in an answer would survive. The loop ends
  // when fread returns 0.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) answer.output.append(chunk, got);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code; it has to be unpacked before it can be
  // compared.
  answer.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return answer;
}

// Stops before the blank line, so the last header has no trailing CRLF in the result. If there is
// no blank line, the whole output is returned.
std::string header_block(const std::string& output) { return output.substr(0, output.find("\r\n\r\n")); }
std::string body_of(const std::string& output) {
  const std::size_t cut = output.find("\r\n\r\n");
  // The 4 skips the two CRLF pairs: "HTTP/1.1 404 Not Found\r\n\r\nnot found" gives "not found".
  // Output without a blank line gives an empty body.
  return cut == std::string::npos ? "" : output.substr(cut + 4);
}

// A non-loopback IPv4 address of this machine, found at test time; none when it has only loopback.
std::optional<std::string> outside_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // An interface can be listed without an address, so the pointer is checked before its family
    // is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    // Assigning to the string copies the text, so the result does not depend on the list freed
    // below. Setting it also ends the loop.
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

class CsvHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    curl_ = program_on_path("curl");
    // Skipping returns from SetUp at once, so the test body does not run and no scratch directory
    // is made.
    if (!curl_) GTEST_SKIP() << "curl is not installed on this machine";
    scratch_ = scratch_dir("csv-http-server");
  }
  void TearDown() override {
    std::error_code ignored;
    // TearDown runs after a skip too; scratch_ is then still empty and there is nothing to remove.
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ignored);
  }
  std::string url(std::uint16_t port, const std::string& path) {
    // Uses the numeric address so that no name lookup can lead curl to an IPv6 loopback.
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  std::optional<std::filesystem::path> curl_;
  std::filesystem::path scratch_;
};

// The rows a `FORMAT CSV` export writes: a query's CSV on a graph built from a small tree, fetched back whole.
TEST_F(CsvHttpServerTest, ServesTheCsvOfAQueryToCurl) {
  write(scratch_ / "proj/pkg/a.py", "def alpha():\n    return beta()\n\n\ndef beta():\n    return 1\n");
  vantrel::ingest::TreeBuildRequest request;
  request.source = scratch_ / "proj";
  auto graph = vantrel::ingest::build_working_tree(request);
  ASSERT_TRUE(graph) << graph.error();
  graph::engine::Engine engine;
  // ORDER BY fixes the row order, so the CSV does not depend on how the graph stores its
  // functions.
  auto result = engine.query(**graph, "MATCH (f:Function) RETURN f.title AS name, f.line_number AS line ORDER BY name", {});
  ASSERT_TRUE(result) << result.error().message();
  const std::string csv = graph::engine::result_csv(*result);
  // Guards the comparison further down: without it, an empty result served back as an empty body
  // would look like success.
  ASSERT_NE(csv.find("alpha"), std::string::npos) << csv;

  // The relative dir resolves against the scratch directory, and with no port given the config
  // holds 0.
  const auto config = parse_csv_http_server_config(nlohmann::json{{"dir", "exports"}}, scratch_);
  ASSERT_TRUE(config && *config);
  const auto server = start_csv_http_server(**config);
  ASSERT_NE(server, nullptr);
  // The config asked for port 0, so a non-zero value here shows that the handle carries the port
  // actually bound.
  ASSERT_NE(server->handle().port, 0);
  EXPECT_TRUE(std::filesystem::is_directory(scratch_ / "exports"));  // created by the start
  // Written after the start, so the server must find files that appear while it is running, as
  // exports do.
  write(scratch_ / "exports/rows.csv", csv);

  const CurlAnswer got = run_curl(*curl_, url(server->handle().port, "/rows.csv"));
  ASSERT_EQ(got.exit_code, 0) << got.output;
  EXPECT_EQ(body_of(got.output), csv);
  const std::string headers = header_block(got.output);
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 200")) << headers;
  EXPECT_NE(headers.find("Content-Type: text/csv; charset=utf-8\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos) << headers;
  // Checked without a trailing CRLF, unlike the two before it, because header_block drops the one
  // after the last header.
  EXPECT_NE(headers.find("Cache-Control: no-store"), std::string::npos) << headers;

  struct Refusal {
    std::string arguments;
    const char* status_line;
    const char* body;
  };
  const std::uint16_t port = server->handle().port;
  // curl normally collapses /../secret to /secret before sending, and that would test a missing
  // file instead; --path-as-is sends the path unchanged.
  for (const Refusal& refusal : {Refusal{"-X POST " + url(port, "/rows.csv"), "HTTP/1.1 405", "only GET is supported"},
                                 Refusal{"-X OPTIONS " + url(port, "/rows.csv"), "HTTP/1.1 204", ""},
                                 Refusal{"--path-as-is " + url(port, "/../secret"), "HTTP/1.1 400", "invalid path"},
                                 Refusal{url(port, "/missing.csv"), "HTTP/1.1 404", "not found"}}) {
    const CurlAnswer answer = run_curl(*curl_, refusal.arguments);
    // curl exits with 0 on 4xx answers unless told otherwise, so this checks that the exchange
    // completed, not that it was accepted.
    ASSERT_EQ(answer.exit_code, 0) << refusal.arguments;
    EXPECT_TRUE(answer.output.starts_with(refusal.status_line)) << refusal.arguments << "\n" << answer.output;
    EXPECT_EQ(body_of(answer.output), refusal.body) << refusal.arguments;
    EXPECT_NE(header_block(answer.output).find("Access-Control-Allow-Methods: GET, OPTIONS"), std::string::npos)
        << refusal.arguments;
  }
}

TEST_F(CsvHttpServerTest, ListensOnLoopbackOnly) {
  const auto address = outside_address();
  if (!address) GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
  const auto server = start_csv_http_server(CsvHttpConfig{scratch_, std::nullopt, 0});
  ASSERT_NE(server, nullptr);
  write(scratch_ / "a.csv", "a\n");
  // Proves first that the server is up and reachable on loopback. Without this, a refusal on the
  // other address could just mean that nothing was running.
  EXPECT_EQ(run_curl(*curl_, url(server->handle().port, "/a.csv")).exit_code, 0);
  // curl's exit code 7: the connection was refused, nothing listens on that address.
  const CurlAnswer outside =
      run_curl(*curl_, "http://" + *address + ":" + std::to_string(server->handle().port) + "/a.csv");
  EXPECT_EQ(outside.exit_code, 7) << outside.output;
}

TEST_F(CsvHttpServerTest, APortInUseDisablesTheServerWithoutFailing) {
  const auto first = start_csv_http_server(CsvHttpConfig{scratch_, std::nullopt, 0});
  ASSERT_NE(first, nullptr);
  // Asks for the port the first server still holds. The failure shows as a null pointer, with no
  // exception or exit.
  EXPECT_EQ(start_csv_http_server(CsvHttpConfig{scratch_, std::nullopt, first->handle().port}), nullptr);
  // The first server still answers.
  write(scratch_ / "a.csv", "a\n");
  EXPECT_EQ(body_of(run_curl(*curl_, url(first->handle().port, "/a.csv")).output), "a\n");
}

// A listener whose thread the system refuses disables the server as a failed bind does, and a later start
// serves as usual.
TEST_F(CsvHttpServerTest, ARefusedThreadDisablesTheServerWithoutFailing) {
  {
    // The enclosing block bounds this object's lifetime: the start inside it runs while the object
    // exists, the later start after it is destroyed.
    tessel::graph::parallel::ThreadStartRefusal refusal;
    EXPECT_EQ(start_csv_http_server(CsvHttpConfig{scratch_, std::nullopt, 0}), nullptr);
  }
  const auto later = start_csv_http_server(CsvHttpConfig{scratch_, std::nullopt, 0});
  ASSERT_NE(later, nullptr);
  write(scratch_ / "a.csv", "a\n");
  EXPECT_EQ(body_of(run_curl(*curl_, url(later->handle().port, "/a.csv")).output), "a\n");
}

}  // namespace
}  // namespace tessel::mcp::http
