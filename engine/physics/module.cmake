quarrow_engine_module(physics DEPS PkgConfig::BULLET)
