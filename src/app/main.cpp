/*
 * Passes the process arguments to Main and returns its exit code.
 */
#include "app/CommandLine.h"

int main(int argc, char** argv) { return Quarrow::App::Main(argc, argv); }
