// Release of the per-solve work memory of the algorithms, between solves
// and when a context is freed. Idempotent: every pointer is NULL afterwards.
#pragma once

struct ZQ_context;

// zql_free_tempwork_locked is declared with the context (core/context.h).
void zql_free_tempwork_barrier(ZQ_context* zq);
void zql_free_tempwork_active(ZQ_context* zq);
