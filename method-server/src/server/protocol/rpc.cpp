#include "server/protocol/rpc.hpp"

namespace ferrule::protocol {

nlohmann::json RpcError::to_json() const {
  nlohmann::json error = {{"code", code}, {"message", message}};
  if (data) error["data"] = *data;
  return error;
}

}  // namespace ferrule::protocol
