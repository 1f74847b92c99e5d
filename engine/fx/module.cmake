quarrow_engine_module(fx)
