# SDL, GL and Dear ImGui are the module's own; its tests that feed the window's input translation
# with SDL events link SDL themselves.
quarrow_engine_module(platform DEPS quarrow_engine_physics quarrow_engine_render quarrow_engine_ui
    quarrow_engine_anim quarrow_engine_fx quarrow_engine_camera quarrow_engine_fracture quarrow_engine_audio
    PRIVATE_DEPS PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::IMGUI)
