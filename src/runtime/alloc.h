// Typed allocators of the context's arrays. An allocate call makes the array
// hold `count` elements: a NULL array gets a new zero-filled block, an
// existing one is resized keeping its contents (the new tail is not cleared);
// a count of 0 leaves an existing array as it is. On failure the old block is
// released (the pointer becomes NULL), the out-of-memory message with its
// hints is printed and the call unwinds to the recovery point of the running
// entry with -503: allocate calls never return a failure. A release call
// frees the block when the pointer is not NULL and clears the pointer, so
// releasing twice is harmless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/failure.h"  // the out-of-memory path and the allocation test seam

struct ZQ_context;
union ZValue;

void zql_malloc_int(ZQ_context* zq, int** p, int64_t count);
void zql_malloc_long(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_nnzint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_hslint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_drvxint64(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_double(ZQ_context* zq, double** p, int64_t count);
void zql_malloc_longdouble(ZQ_context* zq, long double** p, int64_t count);
void zql_malloc_zvalue(ZQ_context* zq, ZValue** p, int64_t count);
void zql_malloc_char(ZQ_context* zq, char** p, int64_t count);
// Arrays of owned strings and of owned double vectors (names, per-point
// vectors); the caller releases the elements before the array.
void zql_malloc_charptr(ZQ_context* zq, char*** p, int64_t count);
void zql_malloc_doubleptr(ZQ_context* zq, double*** p, int64_t count);
// Untyped: the count is in bytes.
void zql_malloc(ZQ_context* zq, void** p, int64_t bytes);

void zql_free_int(int** p);
void zql_free_long(int64_t** p);
void zql_free_nnzint(int64_t** p);
void zql_free_hslint(int64_t** p);
void zql_free_drvxint64(int64_t** p);
void zql_free_double(double** p);
void zql_free_longdouble(long double** p);
void zql_free_zvalue(ZValue** p);
void zql_free_char(char** p);
void zql_free_charptr(char*** p);
void zql_free_doubleptr(double*** p);
void zql_free(void** p);

// As zql_malloc, but a block that cannot grow stays as it was (contents and
// address) before the failure unwinds: for structures that must stay
// consistent when a growth fails half-way.
void zql_malloc_keep(ZQ_context* zq, void** p, int64_t bytes);

// Heap copy of a C string through the character allocator; NULL for NULL.
char* zql_strdup(ZQ_context* zq, const char* s);
