// The reporter of a program that carries it (linked whole through
// crash_reporter): started during static initialisation, before
// main/WinMain, stopped at exit.
//
// This file is the library's first member (its name sorts first), and the
// runtime runs the static initialisers of a link from its last object to
// its first: so the reporter starts after every other object of the library
// has set up its own statics, and stops (its destructor runs first at exit)
// before any of them is destroyed.
#include "crash/capture/intercept/reporter_startup_win.h"

namespace {

struct TAutoStart {
    TAutoStart() { StartBugbeacon(); }
    ~TAutoStart() { StopBugbeacon(); }
};

TAutoStart autoStart;

}  // namespace
