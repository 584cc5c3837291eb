// Cut pools of the sequential branch-and-bound's nodes: the duplicate test
// of a cut against a pool, the inheritance of the local cuts of ancestor
// pools, the count of pooled cuts that become rows of a sub-problem and
// their application (rows, or bounds for one-variable cuts), and the end of
// a sub-problem build whose definition call failed.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqCutPool;

// Compares a cut (its non-zeros, bounds and hash key) with the pool's cuts
// of the same key. At the first duplicate: *better 1 when the cut's upper
// bound is below the pooled one's, else *isNew 0; *index the pooled cut.
// Without a duplicate *isNew 1 and *index the last cut examined (-1 with an
// empty bucket). The caller starts from *isNew 1, *better 0, *index -1.
void manageCollision(ZqCutPool* pool, ZQ_context* zq, int n, int* isNew, int* better, int* index, int nnz, double lb,
                     double ub, double bndrange, const int* vars, const double* vals, uint64_t key);

// Copies the cuts of src whose scope is not global into dst, skipping
// duplicates; a copy with a lower upper bound than its pooled duplicate is
// added and tightens the pooled one. Nothing when *status is not 0; a cut
// that cannot be stored sets it to 2 or 3 with a message.
void NODEloadPoolFromPool(ZQ_context* zq, ZqCutPool* src, ZqCutPool* dst, int* status);

// Of the pool's cuts of the scope with more than one non-zero, at most
// limit: their number goes to *out and is added to *rows and *rows2, their
// non-zeros to *nnz and *nnz2.
void NODEincrCutChunkSize(const ZqCutPool* pool, int scope, int limit, int* rows, int64_t* nnz, int* rows2,
                          int64_t* nnz2, int* out);

// The pool's cuts of the scope: those with more than one non-zero, up to
// limit, become rows from *row (entries from *nz) in the row arrays; those
// with one non-zero tighten the variable's bounds (whatever the limit).
// *row and *nz advance; *out counts the rows added.
void NODEapplyCutIdsFromPool(ZQ_context* zq, const ZqCutPool* pool, int scope, int limit, int* row, int64_t* nz,
                             int* types, int* rowOf, int* varOf, double* conLo, double* conUp, double* xLo,
                             double* xUp, int* out);

// The end of a sub-problem build whose definition call `call` on the
// sub-context returned rc (not 0). Out of memory unwinds to the host's
// recovery point with -503, as the host's own allocations do. Any other code
// prints, through the host's output, "ERROR: Failed to apply cut; <call>;
// return code: <rc>." for a call that sets up the rows of cuts (cutRows), or
// "ERROR: Failed to build node sub-problem; <call>; return code: <rc>." for
// another, and gives -600.
int NODEbuildCallFailed(ZQ_context* zq, int rc, const char* call, bool cutRows);
