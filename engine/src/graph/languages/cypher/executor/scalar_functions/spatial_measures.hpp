#pragma once

#include "graph/languages/cypher/executor/scalar_functions/spatial_geometry.hpp"

// Metric measures on the WGS84 ellipsoid by Karney's geodesics: distances, lengths and perimeters in metres,
// areas in square metres. Geometry coordinates are read as latitude = y, longitude = x.
namespace tessel::graph::languages::cypher::executor::scalar_functions {

double geodesic_distance(double lat1, double lon1, double lat2, double lon2);

// Polygons and multi-polygons: exterior areas less their holes. "area() requires a polygon geometry" otherwise.
Outcome<double> geometry_area(const Geometry& g);
// Line strings and exterior rings. "perimeter() requires a polygon or line geometry" for other kinds.
Outcome<double> geometry_perimeter(const Geometry& g);
// Every line string and ring, holes included; 0 for kinds without lines.
double geometry_length(const Geometry& g);

// 0 inside the geometry, else the geodesic distance to its nearest point in the plane.
Outcome<double> point_geometry_distance(const Geometry& g, double lat, double lon);
// 0 when the two intersect, else the distance between their centroids.
Outcome<double> geometry_geometry_distance(const Geometry& a, const Geometry& b);

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions
