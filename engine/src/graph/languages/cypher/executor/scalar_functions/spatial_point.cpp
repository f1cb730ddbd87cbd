/*
 * Checks a property map in a fixed order and builds a WGS-84 point from it: unknown keys, third
 * dimension, crs and srid, choice of coordinate pair, and last the coordinate values. A refusal at
 * an early step therefore wins over a null coordinate, which would otherwise make the whole result
 * null. The crs and srid are reduced to one number, which also decides whether x/y may be read as
 * longitude/latitude.
 */
#include "graph/languages/cypher/executor/scalar_functions/spatial_point.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "graph/languages/cypher/executor/scalar_functions/call_arguments.hpp"
#include "graph/languages/cypher/executor/scalar_functions/numeric_input.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

// Only kWgs84 leads to a point; the other three are recognised so that their refusals can name the
// reason.
constexpr std::int64_t kWgs84 = 4326, kWgs84_3d = 4979, kCartesian = 7203, kCartesian3d = 9157;

const std::string kCartesianRefused =
    "point(): Cartesian points are not supported; Tessel points are WGS-84 (use latitude/longitude, or x/y with crs: "
    "'wgs-84')";

// Matches exactly, so the caller must pass the name already in lower case.
Outcome<std::int64_t> crs_to_srid(const std::string& crs) {
  if (crs == "wgs-84") return kWgs84;
  if (crs == "wgs-84-3d") return kWgs84_3d;
  if (crs == "cartesian") return kCartesian;
  if (crs == "cartesian-3d") return kCartesian3d;
  return fail("point(): unknown crs '" + crs + "'");
}

// A coordinate: a number, none for Null, an error for a missing key or another kind.
Outcome<std::optional<double>> coordinate(const datatypes::PropMap& map, std::string_view key) {
  const Value* v = map.get(key);
  if (v == nullptr) return fail("point(): missing '" + std::string(key) + "'");
  if (v->is_null()) return std::optional<double>();
  const auto x = numeric_input(*v);
  if (!x) return fail("point(): " + std::string(key) + " must be numeric");
  return std::optional<double>(*x);
}

}  // namespace

EvalResult point_from_map(const datatypes::PropMap& map) {
  static constexpr std::array<std::string_view, 8> kKeys{"latitude", "longitude", "x", "y", "z", "height", "crs", "srid"};
  // Keys are compared case-sensitively, and a misspelt key such as 'lat' is an error instead of
  // being ignored.
  for (const auto& [key, value] : map) {
    if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
      return fail("point(): unknown key '" + key + "'; expected latitude/longitude or x/y, with an optional crs or srid");
  }
  // Presence alone counts here: z: null is refused just like z: 5.
  if (map.get("height") != nullptr || map.get("z") != nullptr) return fail("point(): 3D points are not supported");
  std::optional<std::int64_t> crs_srid, srid;
  // A null crs or srid counts as not given.
  if (const Value* crs = map.get("crs"); crs != nullptr && !crs->is_null()) {
    if (!crs->is(ValueKind::String)) return fail("point(): crs must be a string, got " + kind_of(*crs));
    std::string lowered = crs->as_string();
    // Lowers ASCII letters only, independent of the locale: 'WGS-84' becomes 'wgs-84'.
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto mapped = crs_to_srid(lowered);
    if (!mapped) return std::unexpected(mapped.error());
    crs_srid = *mapped;
  }
  if (const Value* given = map.get("srid"); given != nullptr && !given->is_null()) {
    if (!given->is(ValueKind::Int64)) return fail("point(): srid must be an integer, got " + kind_of(*given));
    srid = given->as_int64();
  }
  // With both given they must agree: srid 4326 with crs 'cartesian' fails, because the crs maps to
  // 7203.
  if (srid && crs_srid && *srid != *crs_srid) {
    return fail("point(): srid " + std::to_string(*srid) + " does not match the crs's srid " + std::to_string(*crs_srid));
  }
  const std::optional<std::int64_t> known = srid ? srid : crs_srid;
  bool declared_wgs84 = false;
  if (known) {
    if (*known == kWgs84) declared_wgs84 = true;
    else if (*known == kWgs84_3d || *known == kCartesian3d) return fail("point(): 3D points are not supported");
    else if (*known == kCartesian) return fail(kCartesianRefused);
    else return fail("point(): unsupported srid " + std::to_string(*known));
  }
  const bool lat = map.get("latitude") != nullptr, lon = map.get("longitude") != nullptr;
  const bool x = map.get("x") != nullptr, y = map.get("y") != nullptr;
  std::string_view lat_key = "latitude", lon_key = "longitude";
  // Keeps the latitude/longitude keys. It also takes maps with just one of them or no coordinates
  // at all, where coordinate() then names the missing key.
  if ((lat && !x && !y) || (!lat && !x && !y)) {
  } else if (!lat && !lon && (x || y)) {
    // Without a declared WGS-84 crs or srid, x/y is taken as Cartesian and refused.
    if (!declared_wgs84) return fail(kCartesianRefused);
    // y is the latitude: {x: 10, y: 50, crs: 'wgs-84'} becomes the point (50, 10).
    lat_key = "y";
    lon_key = "x";
  } else {
    return fail("point(): give either latitude/longitude or x/y, not both");
  }
  auto a = coordinate(map, lat_key);
  if (!a) return std::unexpected(a.error());
  auto b = coordinate(map, lon_key);
  if (!b) return std::unexpected(b.error());
  // Tested after both reads, so a null latitude beside a missing or non-numeric longitude is still
  // an error, not null.
  if (!*a || !*b) return Value::null();
  return Value::point(**a, **b);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
