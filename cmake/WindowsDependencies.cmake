# The Windows build's libraries (scripts/windows.sh): Debian's source packages cross-built into
# SPA_WIN_DEPS, and Debian's header-only libraries through SPA_WIN_DEPS/headers.
if(NOT SPA_WIN_DEPS)
  message(FATAL_ERROR "The Windows build needs SPA_WIN_DEPS (scripts/windows.sh sets it)")
endif()
set(SPA_WIN_PREFIX ${SPA_WIN_DEPS}/x86_64-w64-mingw32)
set(SPA_WIN_HEADERS ${SPA_WIN_DEPS}/headers)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Windows 10 and later; Asio's sockets need Winsock.
# NOUSER: no window functions, whose macros (SendMessage, ...) would rename the server's own.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN NOUSER UNICODE _UNICODE)

add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_HEADERS}
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
# Boost.URL's compiled part, built here from Debian's headers.
add_library(spa_boost_url STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_url.cpp)
target_link_libraries(spa_boost_url PUBLIC Boost::headers)
add_library(Boost::url ALIAS spa_boost_url)

add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${SPA_WIN_PREFIX}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_PREFIX}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;gdi32;crypt32;advapi32;user32")
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION ${SPA_WIN_PREFIX}/lib/libssl.a
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

# curl with Schannel: Windows' certificate store checks the cloud's certificates.
find_library(SPA_CURL_LIBRARY NAMES curl libcurl PATHS ${SPA_WIN_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION ${SPA_CURL_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "/usr/x86_64-w64-mingw32/lib/libz.a;ws2_32;crypt32;secur32;bcrypt;advapi32")

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_HEADERS}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
add_library(spdlog::spdlog INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_HEADERS}
  INTERFACE_COMPILE_DEFINITIONS SPDLOG_FMT_EXTERNAL
  INTERFACE_LINK_LIBRARIES fmt::fmt)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_HEADERS})

find_package(pugixml CONFIG REQUIRED PATHS ${SPA_WIN_PREFIX} NO_DEFAULT_PATH)

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
  IMPORTED_LOCATION ${SPA_WIN_PREFIX}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${SPA_WIN_PREFIX}/include)

# SOCI names its static libraries with the version on Windows (libsoci_core_4_0.a).
find_path(SOCI_INCLUDE_DIR soci/soci.h PATHS ${SPA_WIN_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
foreach(part core sqlite3 odbc)
  find_library(SOCI_${part}_LIBRARY NAMES soci_${part}_4_0 soci_${part}
               PATHS ${SPA_WIN_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
  add_library(soci::${part} STATIC IMPORTED)
  set_target_properties(soci::${part} PROPERTIES
    IMPORTED_LOCATION "${SOCI_${part}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SOCI_INCLUDE_DIR}")
endforeach()
set_property(TARGET soci::core APPEND PROPERTY INTERFACE_LINK_LIBRARIES Boost::headers)
set_property(TARGET soci::sqlite3 APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core SQLite::SQLite3)
set_property(TARGET soci::odbc APPEND PROPERTY INTERFACE_LINK_LIBRARIES soci::core odbc32)

add_library(cppjwt INTERFACE)
target_include_directories(cppjwt INTERFACE ${SPA_WIN_HEADERS})
target_link_libraries(cppjwt INTERFACE OpenSSL::Crypto nlohmann_json::nlohmann_json)
