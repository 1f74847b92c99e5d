quarrow_engine_module(ui DEPS quarrow_engine_render PRIVATE_DEPS PkgConfig::SDL2)
