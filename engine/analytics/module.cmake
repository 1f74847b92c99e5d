quarrow_engine_module(analytics PRIVATE_DEPS PkgConfig::CURL)
