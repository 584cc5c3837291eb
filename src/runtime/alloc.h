// Typed allocators of the context's arrays. An allocate call makes the array
// hold `count` elements (new blocks are zero-filled, grown blocks keep their
// contents); on failure it prints the out-of-memory message and unwinds to
// the recovery point with -503. A release call frees the block and clears
// the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZQ_context;

void zql_malloc_int(ZQ_context* zq, int** p, int64_t count);
void zql_malloc_long(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_nnzint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_hslint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_double(ZQ_context* zq, double** p, int64_t count);
void zql_malloc_char(ZQ_context* zq, char** p, int64_t count);
void zql_malloc(ZQ_context* zq, void** p, int64_t bytes);

void zql_free_int(int** p);
void zql_free_long(int64_t** p);
void zql_free_nnzint(int64_t** p);
void zql_free_hslint(int64_t** p);
void zql_free_double(double** p);
void zql_free_char(char** p);
void zql_free(void** p);
