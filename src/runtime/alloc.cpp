// Typed allocators of the context's arrays and the out-of-memory path.
#include "runtime/alloc.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/context.h"
#include "core/failure.h"
#include "runtime/zvalue.h"
#include "zoquel.h"

namespace {

// Makes *p hold `bytes` bytes as the typed allocators describe; `overflow`
// says that the requested size does not fit in size_t. False on failure,
// with the old block released and *p NULL, or with the old block kept.
enum class OnFailure { kRelease, kKeep };
bool growBlock(void** p, size_t bytes, bool overflow, OnFailure onFailure = OnFailure::kRelease,
               bool zeroed = true) {
  if (*p && bytes == 0 && !overflow) return true;
  const bool fail = overflow || zqAllocSeamFails();
  if (*p) {
    void* q = fail ? nullptr : std::realloc(*p, bytes);
    if (!q) {
      if (onFailure == OnFailure::kKeep) return false;
      std::free(*p);
      *p = nullptr;
      return false;
    }
    *p = q;
    return true;
  }
  void* q = fail ? nullptr : (zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
  *p = q;
  return q || (!fail && bytes == 0);
}

// Work storage from this size on is asked to be backed by huge pages: the
// factorisations sweep it with strides of a front row or a transpose, which
// with small pages miss the address translation cache on almost every access.
constexpr size_t kHugePageAdvice = size_t(16) << 20;
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// The advice covers the whole huge pages inside the block; it concerns only
// pages not yet touched, and a kernel without the facility ignores it.
void adviseHugePages(void* p, size_t bytes) {
  if (!p || bytes < kHugePageAdvice) return;
  const uintptr_t b = reinterpret_cast<uintptr_t>(p);
  const uintptr_t lo = (b + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t hi = (b + bytes) & ~(kHugePage - 1);
  if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

template <class T>
void allocTyped(ZQ_context* zq, T** p, int64_t count, bool zeroed = true) {
  const uint64_t n = count > 0 ? uint64_t(count) : 0;
  const bool overflow = n > std::numeric_limits<size_t>::max() / sizeof(T);
  void* v = *p;
  const size_t bytes = overflow ? 0 : size_t(n) * sizeof(T);
  const bool ok = growBlock(&v, bytes, overflow, OnFailure::kRelease, zeroed);
  *p = static_cast<T*>(v);
  if (!ok) throwAllocError(zq);
  if (!zeroed) adviseHugePages(v, bytes);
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
void zql_malloc_drvxint64(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_double(ZQ_context* zq, double** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_scratch_hslint(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n, false); }
void zql_malloc_scratch_double(ZQ_context* zq, double** p, int64_t n) { allocTyped(zq, p, n, false); }
void zql_malloc_longdouble(ZQ_context* zq, long double** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_zvalue(ZQ_context* zq, ZValue** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_char(ZQ_context* zq, char** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_charptr(ZQ_context* zq, char*** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_doubleptr(ZQ_context* zq, double*** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc(ZQ_context* zq, void** p, int64_t bytes) {
  if (!growBlock(p, bytes > 0 ? size_t(bytes) : 0, false)) throwAllocError(zq);
}

void zql_malloc_keep(ZQ_context* zq, void** p, int64_t bytes) {
  if (!growBlock(p, bytes > 0 ? size_t(bytes) : 0, false, OnFailure::kKeep)) throwAllocError(zq);
}

void zql_free_int(int** p) { freeTyped(p); }
void zql_free_long(int64_t** p) { freeTyped(p); }
void zql_free_nnzint(int64_t** p) { freeTyped(p); }
void zql_free_hslint(int64_t** p) { freeTyped(p); }
void zql_free_drvxint64(int64_t** p) { freeTyped(p); }
void zql_free_double(double** p) { freeTyped(p); }
void zql_free_longdouble(long double** p) { freeTyped(p); }
void zql_free_zvalue(ZValue** p) { freeTyped(p); }
void zql_free_char(char** p) { freeTyped(p); }
void zql_free_charptr(char*** p) { freeTyped(p); }
void zql_free_doubleptr(double*** p) { freeTyped(p); }
void zql_free(void** p) { freeTyped(p); }

char* zql_strdup(ZQ_context* zq, const char* s) {
  if (!s) return nullptr;
  const size_t len = std::strlen(s);
  char* d = nullptr;
  zql_malloc_char(zq, &d, int64_t(len) + 1);
  std::memcpy(d, s, len + 1);
  return d;
}
