# Every library comes from a Debian package (scripts/install-deps.sh); for Windows, from
# Debian's source packages (scripts/windows.sh).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
  return()
endif()
find_package(Threads REQUIRED)
find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS headers url)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)

# SOCI 4.0.3 on Debian ships neither a CMake config nor a pkg-config file.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
foreach(part core sqlite3 odbc)
  find_library(SOCI_${part}_LIBRARY NAMES soci_${part} REQUIRED)
  add_library(soci::${part} UNKNOWN IMPORTED)
  set_target_properties(soci::${part} PROPERTIES
    IMPORTED_LOCATION "${SOCI_${part}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SOCI_INCLUDE_DIR}")
endforeach()
set_property(TARGET soci::core APPEND PROPERTY INTERFACE_LINK_LIBRARIES Boost::headers ${CMAKE_DL_LIBS})
set_property(TARGET soci::sqlite3 APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core SQLite::SQLite3)
set_property(TARGET soci::odbc APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core PkgConfig::ODBC)

# cpp-jwt is header-only.
find_path(CPPJWT_INCLUDE_DIR jwt/jwt.hpp REQUIRED)
add_library(cppjwt INTERFACE)
target_include_directories(cppjwt INTERFACE ${CPPJWT_INCLUDE_DIR})
target_link_libraries(cppjwt INTERFACE OpenSSL::Crypto nlohmann_json::nlohmann_json)

# gperftools' processor profiler, for the cpuprofile flag; optional.
find_library(PROFILER_LIBRARY NAMES profiler)
