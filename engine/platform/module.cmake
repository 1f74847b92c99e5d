# SDL is public so that tests can feed the window's input translation with SDL events; game code
# still includes engine headers only.
quarrow_engine_module(platform DEPS quarrow_engine_physics quarrow_engine_render quarrow_engine_ui
    quarrow_engine_anim quarrow_engine_fx quarrow_engine_camera quarrow_engine_fracture quarrow_engine_audio PkgConfig::SDL2
    PRIVATE_DEPS PkgConfig::EPOXY PkgConfig::IMGUI)
