// Slows every fsync by SLOW_FSYNC_MS milliseconds (slow phone storage), for the kill battery.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

static void Wait(void) {
    const char* ms = getenv("SLOW_FSYNC_MS");
    if (ms) usleep((useconds_t)atoi(ms) * 1000u);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    Wait();
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    Wait();
    return real(fd);
}
