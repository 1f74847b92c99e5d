quarrow_engine_module(analytics DEPS nlohmann_json::nlohmann_json Threads::Threads PRIVATE_DEPS PkgConfig::CURL)
