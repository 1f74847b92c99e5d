# SDL2 (link only) lets the UI tests open a hidden GL window for their pixel read-back.
quarrow_engine_module(ui DEPS quarrow_engine_render PRIVATE_DEPS PkgConfig::SDL2)
