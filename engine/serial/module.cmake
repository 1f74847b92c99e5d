quarrow_engine_module(serial)
# Fuzz builds instrument the reader too, so libFuzzer can steer by its branches.
if(QUARROW_FUZZ)
    target_compile_options(quarrow_engine_serial PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endif()
