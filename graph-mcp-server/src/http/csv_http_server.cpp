/*
 * Runs the export server on Boost.Asio and Beast: the start function binds the listener, queues
 * the first accept and hands the I/O context to one thread. Each accepted socket becomes a
 * `Connection`, which passes its requests to `serve_csv_request` and copies the answers into Beast
 * responses. Pending handlers hold a shared pointer to their connection, so it lives as long as it
 * has work. The `Runtime` is referred to by plain pointers instead, which is why the server's
 * destructor must stop the context and join the thread before freeing it.
 */
#include "http/csv_http_server.hpp"

#include <chrono>
#include <system_error>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "graph/engine/parallelism.hpp"
#include "server/support/logging.hpp"
#include "server/support/os_error.hpp"
#include "server/support/quoted.hpp"

namespace tessel::mcp::http {

namespace beast = boost::beast;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kCsvServerLogTarget = "tessel_mcp_server::csv_http";
// A client that sends nothing for this long loses its connection, so idle sockets cannot pile up.
constexpr std::chrono::seconds kIdleTimeout{30};

// Codes of the system category are worded by the server's own helper, as other operating system
// errors are; those of Asio's and Beast's categories have no system number to look up and word
// themselves.
std::string cause_text(const boost::system::error_code& error) {
  return error.category() == boost::system::system_category() ? ferrule::support::os_error_text(error.value())
                                                               : error.message();
}

// One connection: read a request, answer it, and read the next while the client keeps the connection alive.
// Request heads and bodies are held to the HTTP library's default ceilings (8 KiB of header, 1 MiB of body).
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Instances must be owned by a `shared_ptr` before `start` is called, because `start` and the
  // handlers use `shared_from_this`.
  Connection(tcp::socket socket, std::shared_ptr<const CsvHttpServerHandle> handle)
      : stream_(std::move(socket)), handle_(std::move(handle)) {}

  void start() {
    // Moves the first read onto the socket's strand, since the accept handler that calls this does
    // not run there.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_request(); });
  }

 private:
  void read_request() {
    // Beast reads into an empty message, so the last request is cleared. `buffer_` is left alone:
    // it may already hold the first bytes of the next request.
    request_ = {};
    // Set anew for each request, so a kept-alive connection gets a fresh 30 seconds each time
    // `on_write` comes back here.
    stream_.expires_after(kIdleTimeout);
    beast::http::async_read(stream_, buffer_, request_,
                            [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(const beast::error_code& error) {
    // The client closed between two requests, which is a normal end and is not logged.
    if (error == beast::http::error::end_of_stream) return close();
    if (error) return end_with(error);
    const CsvHttpResponse answer =
        serve_csv_request(std::string_view(request_.method_string().data(), request_.method_string().size()),
                          std::string_view(request_.target().data(), request_.target().size()), *handle_);
    // The response is a member because the asynchronous write refers to it until its handler runs.
    // Clearing it keeps headers of the previous answer out of this one.
    response_ = {};
    response_.result(answer.status);
    response_.version(request_.version());
    for (const auto& [name, value] : answer.headers) response_.set(name, value);
    response_.body() = answer.body;
    response_.keep_alive(request_.keep_alive());
    // Derives the framing headers from the body, so it must come after the body is set. The
    // version is set before `keep_alive` for a like reason: whether a Connection header is needed
    // differs between HTTP/1.0 and 1.1.
    response_.prepare_payload();
    beast::http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code write_error, std::size_t) {
      self->on_write(write_error);
    });
  }

  void on_write(const beast::error_code& error) {
    if (error) return end_with(error);
    if (!response_.keep_alive()) return close();
    read_request();
  }

  void end_with(const beast::error_code& error) {
    ferrule::log::emit(ferrule::log::Level::debug, kCsvServerLogTarget, "csv_http_server: connection ended",
                       {{"error", error.message()}});
  }

  void close() {
    beast::error_code ignored;
    // Shuts the sending side; the socket itself closes when the last handler drops its pointer and
    // the connection is destroyed.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  beast::http::request<beast::http::string_body> request_;
  beast::http::response<beast::http::string_body> response_;
  std::shared_ptr<const CsvHttpServerHandle> handle_;
};

}  // namespace

// The I/O context, the listener and the thread that runs them; stopping the context ends every connection.
struct CsvHttpServer::Runtime {
  // The hint of 1 tells Asio that one thread runs this context. It is declared before the
  // acceptor, which must be destroyed first.
  asio::io_context context{1};
  tcp::acceptor acceptor{context};
  std::shared_ptr<const CsvHttpServerHandle> handle;
  tessel::graph::engine::Thread thread;

  void accept_next() {
    acceptor.async_accept(asio::make_strand(context), [this](beast::error_code error, tcp::socket socket) {
      // A cancelled accept ends the chain; other errors are logged and the next accept is still
      // queued.
      if (error == asio::error::operation_aborted) return;
      if (error) {
        ferrule::log::emit(ferrule::log::Level::warn, kCsvServerLogTarget, "csv_http_server: accept failed",
                           {{"error", cause_text(error)}});
      } else {
        std::make_shared<Connection>(std::move(socket), handle)->start();
      }
      accept_next();
    });
  }
};

CsvHttpServer::CsvHttpServer(std::shared_ptr<const CsvHttpServerHandle> handle, std::unique_ptr<Runtime> runtime)
    : handle_(std::move(handle)), runtime_(std::move(runtime)) {}

CsvHttpServer::~CsvHttpServer() {
  // Stopping makes `run` return and `stopped()` true, which ends the thread's loop. Joining
  // without the stop would wait forever, as an accept is pending.
  runtime_->context.stop();
  runtime_->thread.join();
}

namespace {

std::unique_ptr<CsvHttpServer> disabled(const std::string& reason) {
  ferrule::log::emit(ferrule::log::Level::warn, kCsvServerLogTarget,
                     "csv_http_server disabled: the listener did not start; FORMAT CSV falls back to inline results "
                     "and the rest of the server is unaffected",
                     {{"reason", reason}});
  return nullptr;
}

}  // namespace

std::unique_ptr<CsvHttpServer> start_csv_http_server(const CsvHttpConfig& config) {
  std::error_code created;
  std::filesystem::create_directories(config.dir, created);
  if (created) {
    return disabled("csv_http_server: failed to create directory " + ferrule::support::display_path(config.dir) +
                    ": " + ferrule::support::os_error_text(created.value()));
  }
  auto runtime = std::make_unique<CsvHttpServer::Runtime>();
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), config.port);
  const std::string bind_failed = "csv_http_server: bind 127.0.0.1:" + std::to_string(config.port) + " failed: ";
  beast::error_code error;
  // Each step runs only if those before it succeeded, so `error` keeps the first failure. The
  // address option has to be set before the bind to have an effect on it.
  runtime->acceptor.open(endpoint.protocol(), error);
  if (!error) runtime->acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) runtime->acceptor.bind(endpoint, error);
  if (!error) runtime->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return disabled(bind_failed + cause_text(error));
  // For a configured port of 0 this is where the chosen port becomes known; the handle and the log
  // carry it, not the 0.
  const tcp::endpoint bound = runtime->acceptor.local_endpoint(error);
  if (error) return disabled("csv_http_server: bound listener has no local address: " + cause_text(error));

  auto handle = std::make_shared<const CsvHttpServerHandle>(
      CsvHttpServerHandle{config.dir, config.cors_origin, bound.port()});
  runtime->handle = handle;
  // Must come before the thread starts: `run` on a context without work returns at once and leaves
  // it stopped, and the loop would end.
  runtime->accept_next();
  // The plain pointer stays valid when `runtime` is moved into the server, since the move does not
  // relocate the object.
  CsvHttpServer::Runtime* running = runtime.get();
  runtime->thread = tessel::graph::engine::Thread::start([running] {
    // A fault inside one handler ends that connection only; the loop serves on until the server is dropped.
    while (!running->context.stopped()) {
      // An exception from a handler leaves `run` without stopping the context, so the loop can
      // call `run` again without a restart.
      try {
        running->context.run();
      } catch (const std::exception& fault) {
        ferrule::log::emit(ferrule::log::Level::warn, kCsvServerLogTarget, "csv_http_server: connection ended",
                           {{"error", std::string("internal error: ") + fault.what()}});
      }
    }
  });
  if (!runtime->thread.started()) return disabled("csv_http_server: the system refused a thread for the listener");
  ferrule::log::emit(ferrule::log::Level::info, kCsvServerLogTarget, "csv_http_server listening",
                     {{"port", std::to_string(bound.port())}, {"dir", ferrule::support::display_path(config.dir)}});
  return std::unique_ptr<CsvHttpServer>(new CsvHttpServer(std::move(handle), std::move(runtime)));
}

}  // namespace tessel::mcp::http
