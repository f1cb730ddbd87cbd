#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

namespace ferrule::protocol {

// The client's `initialize` parameters as received. The record's address is the session's identity: skill
// deliveries and retained results belong to the session whose record they hold, compared by pointer.
using PeerRecord = std::shared_ptr<const nlohmann::json>;

// One connected client. The record is written once, by `initialize`, and read by every later request.
class ClientSession {
 public:
  PeerRecord peer_record() const;
  void set_peer_record(nlohmann::json initialize_params);
  // The version the client asked for at `initialize`; none before it.
  std::optional<std::string> initialized_version() const;

 private:
  mutable std::mutex mutex_;
  PeerRecord record_;
};

// The record's address in lower-case hexadecimal, without prefix: stable for the session's life.
std::string session_label(const PeerRecord& record);

// The way back to the client: requests the server sends it (`roots/list`).
class ClientChannel {
 public:
  virtual ~ClientChannel() = default;
  // The client's result, or a text naming the failure; "timeout" only past `limit`.
  virtual std::expected<nlohmann::json, std::string> request(const std::string& method, nlohmann::json params,
                                                             std::chrono::milliseconds limit) = 0;
  // Queues a notification for the client and returns without waiting for it to be written. Null `params`
  // sends a notification without a `params` member.
  virtual void notify(const std::string& method, nlohmann::json params) = 0;
};

// The request's line as the transport read it (without its line end), for the tools whose query parameters
// must be re-read exactly as the client wrote them. `rebuilt`: the line did not decode as an ordinary message
// and the transport rebuilt the call with the numbers it could not read neutralised.
struct VerbatimRequest {
  std::string text;
  bool rebuilt = false;
};

// Everything a request handler is handed besides its parameters.
struct RequestContext {
  ClientSession* session = nullptr;
  nlohmann::json meta = nlohmann::json::object();
  std::stop_token cancelled;  // requested when the client sends notifications/cancelled for this request
  ClientChannel* channel = nullptr;
  // Set by the stdio transport on the calls of raw query routes only.
  std::shared_ptr<const VerbatimRequest> verbatim;
  // Set by a transport that writes a result's first text block from text already escaped for its JSON string
  // literal. A handler may then leave that block's text empty and put the text here instead, as the literal
  // holds it without its quotes, so that a long text is escaped once on its way out instead of twice.
  bool takes_written_text = false;
  std::optional<std::string> written_text;
};

}  // namespace ferrule::protocol
