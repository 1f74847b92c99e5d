/*
 * Hands the arguments after the program's name to the collector and returns its exit code.
 */
#include "collector/CollectorOptions.h"

int main(int argc, char** argv) { return Quarrow::Collector::CollectorMain({argv + 1, argv + argc}); }
