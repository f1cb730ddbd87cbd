# Every external library comes from a Debian package (scripts/setup installs them) or from the pinned npm
# grammars under third_party/tree-sitter.
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Python3 3.11 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(absl REQUIRED)
find_package(date REQUIRED)
find_package(TBB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
# Markdown documents: the first heading of a note is found by a CommonMark reader, not by line patterns.
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c)
# Vault notes: block spans as byte offsets need a CommonMark reader that reports source positions, with tables.
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
find_library(CMARK_GFM_EXTENSIONS_LIBRARY cmark-gfm-extensions REQUIRED)
# Spatial functions: geodesics on the WGS84 ellipsoid and planar geometry through the GEOS C API.
pkg_check_modules(GEOGRAPHICLIB REQUIRED IMPORTED_TARGET geographiclib)
pkg_check_modules(GEOS REQUIRED IMPORTED_TARGET geos)
