quarrow_engine_module(physics PRIVATE_DEPS PkgConfig::BULLET)
