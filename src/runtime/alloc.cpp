// Typed allocators of the context's arrays and the out-of-memory path.
#include "runtime/alloc.h"

#include "runtime/vector.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "api/context.h"
#include "runtime/failure.h"
#include "runtime/output.h"
#include "zoquel.h"

namespace {

// Allocation attempts left before the seam fails one; <= 0 when off.
std::atomic<int64_t> g_fail_countdown{0};

// Makes *p hold `bytes` bytes as the typed allocators describe; `overflow`
// says that the requested size does not fit in size_t. False on failure,
// with the old block released and *p NULL, or with the old block kept when
// keepOnFailure is set.
bool growBlock(void** p, size_t bytes, bool overflow, bool keepOnFailure = false) {
  if (*p && bytes == 0 && !overflow) return true;
  const bool fail = overflow || zqAllocSeamFails();
  if (*p) {
    void* q = fail ? nullptr : std::realloc(*p, bytes);
    if (!q) {
      if (keepOnFailure) return false;
      std::free(*p);
      *p = nullptr;
      return false;
    }
    *p = q;
    return true;
  }
  void* q = fail ? nullptr : std::calloc(bytes, 1);
  *p = q;
  return q || (!fail && bytes == 0);
}

template <class T>
void allocTyped(ZQ_context* zq, T** p, int64_t count) {
  const uint64_t n = count > 0 ? uint64_t(count) : 0;
  const bool overflow = n > std::numeric_limits<size_t>::max() / sizeof(T);
  void* v = *p;
  const bool ok = growBlock(&v, overflow ? 0 : size_t(n) * sizeof(T), overflow);
  *p = static_cast<T*>(v);
  if (!ok) throwAllocError(zq);
}

template <class T>
void freeTyped(T** p) {
  if (p && *p) {
    std::free(*p);
    *p = nullptr;
  }
}

}  // namespace

void zqAllocFailAt(int64_t k) { g_fail_countdown.store(k > 0 ? k : 0, std::memory_order_relaxed); }

bool zqAllocSeamFails() {
  // One relaxed load on the normal path; the decrement only while armed.
  if (g_fail_countdown.load(std::memory_order_relaxed) <= 0) return false;
  return g_fail_countdown.fetch_sub(1, std::memory_order_relaxed) == 1;
}

void zql_malloc_int(ZQ_context* zq, int** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_long(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_nnzint(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_hslint(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_drvxint64(ZQ_context* zq, int64_t** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_double(ZQ_context* zq, double** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_longdouble(ZQ_context* zq, long double** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_zvalue(ZQ_context* zq, ZValue** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_char(ZQ_context* zq, char** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_charptr(ZQ_context* zq, char*** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc_doubleptr(ZQ_context* zq, double*** p, int64_t n) { allocTyped(zq, p, n); }
void zql_malloc(ZQ_context* zq, void** p, int64_t bytes) {
  if (!growBlock(p, bytes > 0 ? size_t(bytes) : 0, false)) throwAllocError(zq);
}

void zql_malloc_keep(ZQ_context* zq, void** p, int64_t bytes) {
  if (!growBlock(p, bytes > 0 ? size_t(bytes) : 0, false, true)) throwAllocError(zq);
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

void zqlReportOutOfMemory(ZQ_context* zq) {
  if (!zq) return;
  zq->return_code = ZQ_RC_OUT_OF_MEMORY;
  zq->request_code = 5;
  if (zq->opt.outlev <= 0) return;
  const int alg = zq->eff.algorithm;
  const bool linear = zq->pclass.is_lp != 0;
  zql_printf(zq, "ERROR: Not enough memory.\n");
  if ((alg == 1 || alg == 2) && zq->opt.bar_linsys_storage == 0)
    zql_printf(zq, "HINT: Setting bar_linsys_storage=%d may use much less memory.\n", 1);
  if (!linear && zq->eff.hessopt >= 1 && zq->eff.hessopt <= 3) {
    if (alg == 2 || alg == 3 || zq->opt.algorithm == 2 || zq->opt.algorithm == 3)
      zql_printf(zq, "HINT: Setting hessopt=%d or hessopt=%d may use much less memory.\n", 4, 6);
    else
      zql_printf(zq, "HINT: Setting hessopt=%d may use much less memory.\n", 6);
  }
  if (zq->eff.linsolver == 3 || zq->opt.linsolver == 3)
    zql_printf(zq, "HINT: Setting something other than linsolver=%d may use much less memory.\n", 3);
  if (zq->opt.cg_precond == 1)
    zql_printf(zq, "HINT: Setting cg_precond=%d may use much less memory.\n", 0);
  if (alg == 1 && !linear) zql_printf(zq, "HINT: Using algorithm=%d may use much less memory.\n", 2);
}

void throwAllocError(ZQ_context* zq) {
  zqlReportOutOfMemory(zq);
  throw ZqFailure(ZQ_RC_OUT_OF_MEMORY);
}
