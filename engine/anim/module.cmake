quarrow_engine_module(anim)
