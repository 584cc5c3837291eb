// Checks shared by the option entries that change a context.
#pragma once

struct ZQ_context;

// True, after printing "<tag>Cannot call <fn> while solving.", when the
// context is being solved. The sub-contexts of multistart, the
// multi-algorithm mode and the tuner are configured by their creators while
// they are marked as solving and are never refused.
bool zqOptRefusedWhileSolving(ZQ_context* zq, const char* tag, const char* fn);
