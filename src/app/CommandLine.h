#pragma once

namespace Quarrow::App {

/// Parses the command line and runs the chosen mode; returns the process exit code.
int Main(int argc, char** argv);

/// The web page's entry: the two modes a page offers, playing and printing the stored progress
/// (with --autoplay, --scene and --seed). The editor, the balance lab and headless play are
/// not in the page, which is the smaller for it. Returns the exit code.
int PageMain(int argc, char** argv);

}
