// Initialisation of one pass of the active-set method.
#pragma once

struct ZQ_context;

// 1 when the pass can iterate (request code 4), or when the start point is
// already optimal (request code 5); 0 after a failure (request code 5,
// return code set, debug files closed).
int slqpInitialize(ZQ_context* zq, int flag);
