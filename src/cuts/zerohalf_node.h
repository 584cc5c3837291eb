// The work of the zero-half separator at a node: the pure integer rows of
// the separation row set that the point satisfies go to the separator, and
// its cuts that the point violates by more than 1e-3 join the node's pool.
#pragma once

struct ZQ_context;
struct ZqSepRowSet;
struct ZqCutPool;

// One zero-half separation at point x (one value per model variable).
//   opts  options context: options, statistics (the zero-half record's
//         calls rise by 1, its tree cuts by the cuts added);
//   node  node context: variable types and bounds, allocations;
//   rows  the separation row set after the fold of continuous and fixed
//         variables; its first num_model_rows rows are the model's, and of
//         the rows after them (the pool's cuts) only the last 2000 are read;
//   pool  receives the cuts: family zero-half, scope local, a'x <= rhs.
// The call interval is the caller's. Returns the number of cuts added
// (>= 0).
int zeroHalfNodeStep(ZQ_context* opts, ZQ_context* node, const ZqSepRowSet* rows, ZqCutPool* pool,
                     const double* x);
