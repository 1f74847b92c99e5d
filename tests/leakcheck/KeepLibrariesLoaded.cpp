// Preloaded into the sanitizer test runs only. The GL stack loads its driver with dlopen and
// closes it at exit, before the leak check runs; the check then reports the driver's lasting
// allocations as "<unknown module>", which no suppression can name. Keeping every library
// mapped lets scripts/lsan.supp excuse the system's GL and D-Bus libraries by name, and nothing
// else.
#include <cstdlib>

extern "C" int dlclose(void*) { return 0; }

// Only the test itself: the programs it starts (the Mono peer, the game) load as they always do.
__attribute__((constructor)) static void KeepItToTheTest() { unsetenv("LD_PRELOAD"); }
