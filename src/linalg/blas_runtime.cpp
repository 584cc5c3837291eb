// Run-time BLAS back end: set-up of the working choice at the start of a
// solve, loading of a BLAS library by path, and release with the context.
#include <dlfcn.h>

#include <cstddef>
#include <cstring>

#include "core/context.h"
#include "linalg/blas_table.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "options/option_rows.h"

namespace {

// Exported names of the library, in table order.
struct EntrySpec {
  const char* name;
  size_t offset;
};
#define ZQ_BLAS_ENTRY(f) {"ZQ_" #f, offsetof(ZqBlasTable, f)}
constexpr EntrySpec kEntries[] = {
    ZQ_BLAS_ENTRY(dasum), ZQ_BLAS_ENTRY(daxpy), ZQ_BLAS_ENTRY(dcopy), ZQ_BLAS_ENTRY(ddot),
    ZQ_BLAS_ENTRY(dnrm2), ZQ_BLAS_ENTRY(dscal), ZQ_BLAS_ENTRY(dswap), ZQ_BLAS_ENTRY(dgemv),
    ZQ_BLAS_ENTRY(dtpsv), ZQ_BLAS_ENTRY(dtrmv), ZQ_BLAS_ENTRY(dger),  ZQ_BLAS_ENTRY(dspmv),
    ZQ_BLAS_ENTRY(dsbmv), ZQ_BLAS_ENTRY(dgemm), ZQ_BLAS_ENTRY(dtrmm), ZQ_BLAS_ENTRY(dtrsm),
    ZQ_BLAS_ENTRY(dsyrk),
};
#undef ZQ_BLAS_ENTRY

// The library name is kept in a buffer of this size; longer names are
// refused rather than cut, so that a cut name never opens another file.
constexpr size_t kLibNameBuffer = 1000;

}  // namespace

int loadDynFnPtrs(ZQ_context* zq, const char* libname, ZqBlasTable* table) {
  int all = 1;
  for (const EntrySpec& e : kEntries) {
    void* sym = dlsym(table->handle, e.name);
    // Function-pointer members have the size of a data pointer on this platform.
    std::memcpy(reinterpret_cast<char*>(table) + e.offset, &sym, sizeof sym);
    if (!sym) {
      if (zq->opt.debug == optWord("debug", "execution"))
        zql_printf(zq, "--- Debug: failed to find '%s' in '%s'\n", e.name, libname);
      all = 0;
    }
  }
  return all;
}

void endBlasLapack(ZqBlasTable** table) {
  if (!table || !*table) return;
  if ((*table)->handle) {
    dlclose((*table)->handle);
    (*table)->handle = nullptr;
  }
  void* p = *table;
  zql_free(&p);
  *table = nullptr;
}

void endBlasLapack(int* ready, ZqBlasTable** table) {
  endBlasLapack(table);
  if (ready) *ready = 0;
}

void initBlasLapack(ZQ_context* zq, int* choice, const char* libname, int* ready,
                    ZqBlasTable** table) {
  if (*ready == 1) return;
  *ready = 1;
  endBlasLapack(table);
  struct MklFlag {  // records on every exit whether the linked CBLAS serves the layer
    ZQ_context* zq;
    const int* choice;
    ~MklFlag() { zq->blas_mkl_in_use = (*choice == 1 || *choice == 4) ? 1 : 0; }
  } mklFlag{zq, choice};

  if (*choice == 4) {
    zql_printf(zq, "WARNING: Apple Accelerate not available on this platform (blasoption=%d).\n", 4);
    zql_printf(zq, "         Changing blasoption to %d.\n", 1);
    *choice = 1;
  }
  if (*choice != 2) return;

  void* p = nullptr;
  zql_malloc(zq, &p, sizeof(ZqBlasTable));
  *table = static_cast<ZqBlasTable*>(p);

  if (!libname || !libname[0]) {
    zql_printf(zq, "WARNING: Option blasoption=%d but blasoptionlib not specified.\n", 2);
    zql_printf(zq, "         Changing blasoption to %d.\n", 0);
    *choice = 0;
    return;
  }
  char name[kLibNameBuffer];
  const size_t len = std::strlen(libname);
  std::memcpy(name, libname, len < kLibNameBuffer ? len + 1 : kLibNameBuffer - 1);
  name[kLibNameBuffer - 1] = '\0';
  if (zq->opt.debug == optWord("debug", "execution")) zql_printf(zq, "--- Debug: dynamically loading library '%s'\n", name);
  (*table)->handle = len < kLibNameBuffer ? dlopen(name, RTLD_NOW) : nullptr;
  if (!(*table)->handle) {
    if (zq->opt.debug == optWord("debug", "execution")) {
      const char* err = len < kLibNameBuffer ? dlerror() : nullptr;
      zql_printf(zq, "--- Debug: dlerror(): %s\n", err ? err : "library name too long");
    }
    zql_printf(zq, "WARNING: Failed to load BLAS library '%s'.\n", name);
    zql_printf(zq, "         Changing blasoption to %d.\n", 0);
    *choice = 0;
    return;
  }
  if (zq->opt.debug == optWord("debug", "execution")) zql_printf(zq, "--- Debug: loaded '%s'\n", name);
  if (!loadDynFnPtrs(zq, name, *table)) {
    zql_printf(zq, "WARNING: Failed to load all BLAS functions in library '%s'.\n", name);
    zql_printf(zq, "         Missing BLAS functions will use Zoquel internal BLAS.\n");
  }
}
