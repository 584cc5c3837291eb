// Copying the options of a source context that differ from their defaults
// into a target context, one option at a time through the setters by
// identifier, so that a sub-context runs under its parent's settings. The
// target must hold its defaults beforehand; nothing is removed from it.
// None of the three checks either context; results of the setters are not
// examined.
#pragma once

struct ZQ_context;

// General, multi-algorithm, multistart and tuner options.
void copyNondefaultOptions(ZQ_context* source, ZQ_context* target);
// Mixed-integer options (mip_numthreads is left to the thread copy).
void copyNondefaultMipOptions(ZQ_context* source, ZQ_context* target);
// The seven thread options.
void copyNondefaultParallelOptions(ZQ_context* source, ZQ_context* target);
