// Release of the per-solve work memory of the algorithms, between solves
// and when a context is freed. Idempotent: every pointer is NULL afterwards.
#pragma once

struct ZQ_context;

// End-of-solve clean-up of the per-solve work memory; closes the CSV and log
// files unless a multistart record exists or the context is in warm-start
// mode. The caller holds the context mutex.
void zql_free_tempwork_locked(ZQ_context* zq);

void zql_free_tempwork_barrier(ZQ_context* zq);
void zql_free_tempwork_active(ZQ_context* zq);
