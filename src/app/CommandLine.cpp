#include "app/CommandLine.h"

#include <cstdio>

namespace Quarrow::App {

int Main(int, char**) {
    std::puts("quarrow: not built yet");
    return 0;
}

}
