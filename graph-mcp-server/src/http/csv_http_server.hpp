#pragma once

#include <memory>

#include "http/csv_http_config.hpp"
#include "http/csv_http_request.hpp"

// The CSV export server: a listener on the IPv4 loopback address that serves the files of one directory by
// GET, with an accept loop and one task per connection on its own I/O thread.
namespace tessel::mcp::http {

class CsvHttpServer {
 public:
  ~CsvHttpServer();
  CsvHttpServer(const CsvHttpServer&) = delete;
  CsvHttpServer& operator=(const CsvHttpServer&) = delete;

  const CsvHttpServerHandle& handle() const { return *handle_; }

  struct Runtime;

 private:
  friend std::unique_ptr<CsvHttpServer> start_csv_http_server(const CsvHttpConfig& config);
  CsvHttpServer(std::shared_ptr<const CsvHttpServerHandle> handle, std::unique_ptr<Runtime> runtime);

  std::shared_ptr<const CsvHttpServerHandle> handle_;
  std::unique_ptr<Runtime> runtime_;
};

// Creates the directory, binds 127.0.0.1 at the configured port and starts serving. A failure is logged as a
// warning ("csv_http_server disabled: ...") and answers none: the server around it runs on without CSV export.
std::unique_ptr<CsvHttpServer> start_csv_http_server(const CsvHttpConfig& config);

}  // namespace tessel::mcp::http
