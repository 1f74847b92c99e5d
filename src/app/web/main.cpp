// The web page's program: the game as a page plays it (no editor, no balance lab).
#include "app/CommandLine.h"

int main(int argc, char** argv) { return Quarrow::App::PageMain(argc, argv); }
