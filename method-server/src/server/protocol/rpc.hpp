#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ferrule::protocol {

// JSON-RPC 2.0 error codes and the MCP ones this server answers with.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kResourceNotFound = -32002;
inline constexpr int kMissingClientCapability = -32021;
inline constexpr int kUnsupportedProtocolVersion = -32022;

struct RpcError {
  int code = kInternalError;
  std::string message;
  std::optional<nlohmann::json> data;

  static RpcError make(int code, std::string message) {
    RpcError error;
    error.code = code;
    error.message = std::move(message);
    return error;
  }
  nlohmann::json to_json() const;
};

// What a request yields: a result object or a JSON-RPC error.
using RpcOutcome = std::expected<nlohmann::json, RpcError>;

}  // namespace ferrule::protocol
