// The active-set and SQP method as the solve driver calls it.
#pragma once

struct ZQ_context;

// Runs the active-set (effective algorithm 3, also the crossover) or SQP (4)
// algorithm on the presolved problem until it ends; leaves request code 5
// and the return code.
void slqpMain(ZQ_context* zq);
