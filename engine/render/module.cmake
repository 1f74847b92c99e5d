quarrow_engine_module(render DEPS quarrow_engine_fx PRIVATE_DEPS PkgConfig::EPOXY)
