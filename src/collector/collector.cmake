# The analytics collector and the funnel: no scene code, only the engine's core (files) and the
# JSON library, plus the HTTP server, SQLite and libcurl (ClickHouse's HTTP interface).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
file(GLOB COLLECTOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/collector/*.cpp)
list(FILTER COLLECTOR_SOURCES EXCLUDE REGEX ".*/CollectorMain\\.cpp$")
add_library(quarrow_collector_core STATIC ${COLLECTOR_SOURCES})
target_include_directories(quarrow_collector_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_link_libraries(quarrow_collector_core PUBLIC quarrow_warnings quarrow_engine_core nlohmann_json::nlohmann_json
    Threads::Threads PkgConfig::HTTPLIB PkgConfig::SQLITE3 PRIVATE PkgConfig::CURL)
add_executable(quarrow-collector ${CMAKE_SOURCE_DIR}/src/collector/CollectorMain.cpp)
target_link_libraries(quarrow-collector PRIVATE quarrow_collector_core)
