#pragma once
// The command line's headless modes: the bot or a recording plays runs without a window (see
// bot/PlaySession.h), or a scene runs for a number of frames.
#include "app/Options.h"

namespace Quarrow::App {

/// `--headless --scene N --frames F`: runs scene N without a window for F frames of 1/60 s, with
/// no bot and no input, then quits (the quit callbacks run) and prints one JSON line:
///   {"scene":3,"frames":600,"seconds":10,"activeScene":3}
/// (`activeScene` is the scene open at the end: a scene may load another). Exit codes: 0 done,
/// 2 no scene is registered under N.
int RunSceneHeadless(const Options& options);

/// The headless mode of the command line: `--autoplay` (the bot) or `--replay FILE`, `--levels`,
/// `--seed`, `--record FILE`, `--scene`. Prints one JSON line per run on stdout; warnings and
/// errors go to stderr, every log line to the data folder's log. A replay without --data-dir
/// plays in a private scratch folder (QUARROW_DATA_DIR does not count: it is where the player's
/// progress lives), so it never overwrites the player's progress. Exit codes: 0 done, 1 a file could not be read or written or a replay differed from
/// its recording, 2 nothing to play with, 3 a run timed out.
int RunHeadless(const Options& options);

}
