/*
 * Runs a small HTTP/1.1 server on a background thread of the test process. The constructor opens
 * the listening socket and starts the thread, which takes connections one after another: each is
 * parsed into a StandInRequest, recorded, given to the handler and answered from the StandInAnswer
 * it returns. The handler runs on that thread, so what it uses from the test must outlive the
 * server and must not change while a request is under way. The test reads the record through
 * copies made under a mutex.
 */
#pragma once

// A GitHub stand-in served on 127.0.0.1 by the test itself: one request per connection, answered by a handler
// that the test gives, with every request kept for the test to inspect. Nothing leaves the loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ferrule::testing {

struct StandInRequest {
  std::string method;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

struct StandInAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, this many bytes of "x" follow instead of `body`, without a Content-Length unless `declare_length`.
  std::size_t stream_bytes = 0;
  // Looked at only when stream_bytes is set. When false, the client can tell the end of the body
  // only by the connection closing.
  bool declare_length = true;
};

class GithubStandIn {
 public:
  using Handler = std::function<StandInAnswer(const StandInRequest&)>;

  explicit GithubStandIn(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the bound socket, because base() needs the port that the system chose.
    port_ = ntohs(address.sin_port);
    // Started last: the thread uses the listener at once, and the members declared after thread_
    // are already constructed when the constructor's body runs.
    thread_ = std::thread([this] { serve(); });
  }
  ~GithubStandIn() {
    // Set before the socket is shut down, so that the accept call woken by the shutdown fails,
    // sees the flag and lets the loop end.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The thread uses the members, so it has to end before they are destroyed; destroying a
    // std::thread that is still joinable would also terminate the program.
    thread_.join();
  }
  GithubStandIn(const GithubStandIn&) = delete;
  GithubStandIn& operator=(const GithubStandIn&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, so the caller can walk it while the server's thread adds
  // more.
  std::vector<StandInRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> seen;
    // requests() takes the lock itself; holding mutex_ here as well would deadlock, as it is not
    // recursive.
    for (const auto& request : requests()) seen.push_back(request.target);
    return seen;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) {
        if (stopping_) return;
        continue;
      }
      answer(connection);
      ::close(connection);
    }
  }

  static bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that has
      // gone away into an error result instead of a SIGPIPE that would end the test process.
      const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  void answer(int fd) {
    std::string data;
    char buffer[8192];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      // A client that closes before the blank line gets no answer and leaves no record.
      if (got <= 0) return;
      data.append(buffer, static_cast<std::size_t>(got));
    }
    StandInRequest request;
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space = first.find(' ');
    request.method = first.substr(0, space);
    // In 'GET /a/b HTTP/1.1' the spaces are at 3 and 8, so four characters are taken from position
    // 4: '/a/b'.
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    // line_end is the line break before the next header. The last header has none after it, so
    // next becomes npos and ends the loop.
    while (line_end != std::string::npos && line_end < head.size()) {
      const std::size_t next = head.find("\r\n", line_end + 2);
      const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
      if (const auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // The cast to unsigned char matters, since tolower is undefined for negative values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // A header sent twice keeps its last value.
        request.headers[name] = value;
      }
      line_end = next;
    }
    std::size_t content_length = 0;
    if (const auto it = request.headers.find("content-length"); it != request.headers.end()) {
      content_length = std::stoul(it->second);
    }
    // The reads for the head may already have brought in part of the body.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < content_length) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.body.append(buffer, static_cast<std::size_t>(got));
    }
    {
      // Recorded before the handler runs, so a test that has its answer also finds the request.
      // The lock is released first, which lets a handler call requests() itself.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const StandInAnswer reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Stand-in\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    const std::size_t length = reply.stream_bytes != 0 ? reply.stream_bytes : reply.body.size();
    if (reply.stream_bytes == 0 || reply.declare_length) out += "Content-Length: " + std::to_string(length) + "\r\n";
    out += "\r\n";
    if (!send_all(fd, out)) return;
    if (reply.stream_bytes == 0) {
      send_all(fd, reply.body);
      return;
    }
    // Sent in pieces of at most 65,536 bytes, so a large stream never sits in memory whole:
    // 100,000 bytes go as 65,536 and 34,464. The loop stops early when the client closes.
    const std::string chunk(1 << 16, 'x');
    for (std::size_t left = reply.stream_bytes; left > 0;) {
      const std::size_t n = std::min(left, chunk.size());
      if (!send_all(fd, std::string_view(chunk).substr(0, n))) return;
      left -= n;
    }
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it on one thread while serve() reads it on another.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<StandInRequest> requests_;
};

}  // namespace ferrule::testing
