# The SDL audio device and the mixer that runs on its thread; the synthesis is plain C++.
quarrow_engine_module(audio PRIVATE_DEPS PkgConfig::SDL2)
