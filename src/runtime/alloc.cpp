// Typed allocators of the context's arrays.
#include "runtime/alloc.h"

#include <cstdlib>
#include <cstring>

#include "runtime/failure.h"
#include "zoquel.h"

namespace {

void growBlock(ZQ_context* zq, void** p, size_t bytes) {
  if (*p) {
    if (bytes == 0) return;
    void* q = std::realloc(*p, bytes);
    if (!q) {
      std::free(*p);
      *p = nullptr;
      zqlFail(zq, ZQ_RC_OUT_OF_MEMORY);
    }
    *p = q;
    return;
  }
  *p = std::calloc(bytes ? bytes : 1, 1);
  if (!*p) zqlFail(zq, ZQ_RC_OUT_OF_MEMORY);
}

template <class T>
void allocTyped(ZQ_context* zq, T** p, int64_t count) {
  void* v = *p;
  growBlock(zq, &v, count > 0 ? size_t(count) * sizeof(T) : 0);
  *p = static_cast<T*>(v);
}

template <class T>
void freeTyped(T** p) {
  if (p && *p) {
    std::free(*p);
    *p = nullptr;
  }
}

}  // namespace

void zql_malloc_int(ZQ_context* zq, int** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_long(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_nnzint(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_hslint(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_double(ZQ_context* zq, double** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_char(ZQ_context* zq, char** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc(ZQ_context* zq, void** p, int64_t bytes) { growBlock(zq, p, bytes > 0 ? size_t(bytes) : 0); }

void zql_free_int(int** p) { freeTyped(p); }
void zql_free_long(int64_t** p) { freeTyped(p); }
void zql_free_nnzint(int64_t** p) { freeTyped(p); }
void zql_free_hslint(int64_t** p) { freeTyped(p); }
void zql_free_double(double** p) { freeTyped(p); }
void zql_free_char(char** p) { freeTyped(p); }
void zql_free(void** p) { freeTyped(p); }
