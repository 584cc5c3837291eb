// Loaders of the outside LP libraries and the life cycle of their handles,
// plus the release of the Clp models, so that every LP handle of a context
// is freed in one place.
#include "active/lp_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "active/active_block.h"
#include "active/clp_layer.h"
#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// The entry types, written from the arguments the call sites pass.
using CpxOpenFn = void* (*)(int* status);
using CpxCloseFn = int (*)(void** env);
using CpxCreateFn = void* (*)(void* env, int* status, const char* name);
using CpxFreeProbFn = int (*)(void* env, void** lp);
using CpxErrorStringFn = const char* (*)(void* env, int status, char* buffer);
using DrvInitFn = int (*)(const char* path);
using DrvCreateFn = int (*)(void** prob);
using DrvDestroyFn = int (*)(void* prob);
using DrvFreeFn = int (*)();
using DrvCopyProbFn = int (*)(void* dst, void* src, const char* name);
using DrvCopyControlsFn = int (*)(void* dst, void* src);
using DrvFailTextFn = void (*)(char* buffer, int size);

// Ties an exported name to its table slot, so the lists below need not follow the slot order. When
// two names share a slot, the one listed later stays in the table, which makes the order of such
// names matter.
struct Symbol {
  const char* name;
  int slot;  // position in the table, -1 for a symbol that is only checked
};

// Request order of the CPLEX loader.
constexpr Symbol kCplexSymbols[] = {
    {"CPXLcloseCPLEX", kCpxClose},     {"CPXLfreeprob", kCpxFreeProb},       {"CPXLopenCPLEX", kCpxOpen},
    {"CPXLgeterrorstring", kCpxErrorString}, {"CPXLcreateprob", kCpxCreateProb}, {"CPXLsetintparam", kCpxSetIntParam},
    {"CPXLsetdblparam", kCpxSetDblParam}, {"CPXLlpopt", kCpxLpOpt},        {"CPXLsolution", kCpxSolution},
    {"CPXLgetitcnt", kCpxGetItCnt},    {"CPXLgetbase", kCpxGetBase},         {"CPXLgetstat", kCpxGetStat},
    {"CPXLcopylp", kCpxCopyLp},        {"CPXLchgcoeflist", kCpxChgCoefList}, {"CPXLchgobj", kCpxChgObj},
    {"CPXLchgrhs", kCpxChgRhs},        {"CPXLchgbds", kCpxChgBds},           {"CPXLgetx", kCpxGetX},
    {"CPXLdelsetcols", kCpxDelSetCols},
};

// Request order of the Dravix loader. "DRVXchgmcoef64" must be present; the
// matrix-change entry holds "DRVXchgmcoef", asked for later, which the
// drivers call with a 64-bit count.
constexpr Symbol kDravixSymbols[] = {
    {"DRVXloadlp64", kDrvLoadLp64},     {"DRVXloadqp64", kDrvLoadQp64},         {"DRVXchgmcoef64", kDrvChgMcoef},
    {"DRVXsetintcontrol64", kDrvSetIntControl64}, {"DRVXgetintattrib64", kDrvGetIntAttrib64},
    {"DRVXchgmqobj64", kDrvChgMqObj64}, {"DRVXcreateprob", kDrvCreateProb},     {"DRVXdestroyprob", kDrvDestroyProb},
    {"DRVXinit", kDrvInit},             {"DRVXfree", kDrvFree},                 {"DRVXcopyprob", kDrvCopyProb},
    {"DRVXcopycontrols", kDrvCopyControls}, {"DRVXlpoptimize", kDrvLpOptimize}, {"DRVXgetdblattrib", kDrvGetDblAttrib},
    {"DRVXgetlpsol", kDrvGetLpSol},     {kDravixInitFailSymbol, kDrvInitFailText},
    {"DRVXsetdblcontrol", kDrvSetDblControl}, {"DRVXsetcheckedmode", kDrvSetCheckedMode},
    {"DRVXgetbasis", kDrvGetBasis},     {"DRVXloadbasis", kDrvLoadBasis},       {"DRVXchgobj", kDrvChgObj},
    {"DRVXchgbounds", kDrvChgBounds},   {"DRVXchgrhs", kDrvChgRhs},             {"DRVXchgmcoef", kDrvChgMcoef},
    {"DRVXgetqobj", kDrvGetQobj},       {"DRVXdelcols", kDrvDelCols},
};

// What bind needs to know about one library. The entry of bound_slot must be among the symbols, or
// the table would never count as bound and each check would load the library again.
struct Library {
  const char* label;                 // "CPLEX" or "DRAVIX"
  const char* const* defaults;       // default file names, tried in order
  int num_defaults;
  const char* tried;                 // the names as the failure message lists them
  const Symbol* symbols;
  int num_symbols;
  int bound_slot;                    // the entry whose presence marks a bound table
};

constexpr const char* kCplexFiles[] = {"libcplex12100.so", "libcplex1290.so", "libcplex1280.so"};
constexpr const char* kDravixFiles[] = {"libdrvx.so"};

// The text of the tried names and the count 3 are written by hand, so a change to kCplexFiles
// needs the same change here.
constexpr Library kCplexLib = {"CPLEX", kCplexFiles, 3, "libcplex12100.so, libcplex1290.so, libcplex1280.so",
                               kCplexSymbols, int(sizeof(kCplexSymbols) / sizeof(Symbol)), kCpxOpen};
constexpr Library kDravixLib = {"DRAVIX", kDravixFiles, 1, "libdrvx.so", kDravixSymbols,
                                int(sizeof(kDravixSymbols) / sizeof(Symbol)), kDrvInit};

// Opens the library and fills `table` (in a scratch copy first, so that a
// failure leaves the table unbound).
void bind(ZQ_context* zq, void** table, int entries, const Library& lib, const char* option) {
  // Makes repeated checks cheap: cplexCreateModels asks once per environment, and only the first
  // call loads anything.
  if (table[lib.bound_slot]) return;
  void* handle = nullptr;
  // A name set by the option goes first; the default names are still tried when it cannot be
  // opened, and the first library that opens is used.
  if (option && *option) handle = dlopen(option, RTLD_LAZY);
  for (int k = 0; !handle && k < lib.num_defaults; ++k) handle = dlopen(lib.defaults[k], RTLD_LAZY);
  if (!handle) {
    const char* err = dlerror();
    zql_printf(zq, "\n");
    if (option && *option) {
      zql_printf(zq, "ERROR: Failed to load %s library '%s', error=%s\n", lib.label, option, err ? err : "");
    } else {
      zql_printf(zq, "ERROR: Failed to load %s library, error '%s'.\n", lib.label, err ? err : "");
      zql_printf(zq, "       Tried %s\n", lib.tried);
    }
    zqFail(zq, ZQ_RC_LP_SOLVER_ERR);
  }
  // One scratch array serves both libraries, so kDravixEntries must stay at least as large as
  // kCplexEntries. Slots that no symbol fills remain null.
  void* scratch[kDravixEntries] = {};
  for (int k = 0; k < lib.num_symbols; ++k) {
    // Clears an older error first: dlsym may return null for a symbol that exists, so only a
    // message left after the call tells that the lookup failed.
    dlerror();
    void* p = dlsym(handle, lib.symbols[k].name);
    const char* err = dlerror();
    if (err) {
      zql_printf(zq, "%s\n", err);
      zqFail(zq, ZQ_RC_LP_SOLVER_ERR);
    }
    scratch[lib.symbols[k].slot] = p;
  }
  // Reached only when each symbol was found, so the table goes from unbound to complete in one
  // step.
  std::memcpy(table, scratch, sizeof(void*) * size_t(entries));
}

// The cast is unchecked: F must match the real signature of the entry in that slot, and the slot
// must be bound.
template <class F>
F entry(void* const* table, int slot) {
  return reinterpret_cast<F>(table[slot]);
}

// The Dravix initialisation and its failure report; 0 on success.
int dravixInit(ZQ_context* zq, ZQ_context* reportTo) {
  const int rc = entry<DrvInitFn>(zq->tail.dravix_fns, kDrvInit)(nullptr);
  if (rc == 0) return 0;
  // The failure text goes to stderr only when reportTo prints at all; the code is returned either
  // way. The buffer starts zeroed, so it is a valid empty string if the entry writes nothing.
  if (reportTo->opt.outlev > 0) {
    char text[1024] = {};
    entry<DrvFailTextFn>(zq->tail.dravix_fns, kDrvInitFailText)(text, int(sizeof(text)));
    std::fprintf(stderr, "\nThe DRAVIX LP library could not be initialized.\n%s\n", text);
    std::fflush(stderr);
  }
  return rc;
}

// Work arrays of the outside drivers.
void driverArrays(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  // Sized for the widest LP of the pass: every row penalised.
  const int cols = a->n + 2 * a->mE + a->mI;
  const int big = a->rows > cols ? a->rows : cols;
  // Holds indices of rows or of columns, hence the larger count. An empty dimension still asks for
  // one element, here and below.
  zqAlloc(zq, &a->drv_index, big > 0 ? big : 1);
  zqAlloc(zq, &a->drv_rowtype, a->rows > 0 ? a->rows : 1);
  zqAlloc(zq, &a->drv_bndtype, a->n > 0 ? a->n : 1);
  zqAlloc(zq, &a->drv_slack, a->rows > 0 ? a->rows : 1);
}

// Records the failure and returns 0, so that the create functions can pass it straight on. A
// failed bind takes the other way out and unwinds through zqFail.
int lpFailure(ZQ_context* zq) {
  zq->return_code = ZQ_RC_LP_SOLVER_ERR;
  zq->request_code = 5;
  return 0;
}

}  // namespace

void cplex_bind_check(ZQ_context* zq) {
  bind(zq, zq->tail.cplex_fns, kCplexEntries, kCplexLib, zq->opt.cplexlibname);
}

void dravix_bind_check(ZQ_context* zq) {
  bind(zq, zq->tail.dravix_fns, kDravixEntries, kDravixLib, zq->opt.dravixlibname);
}

int cplexCreateModels(ZQ_context* zq) {
  ZqSolveTail& t = zq->tail;
  // Cleared before anything can fail, so that a release after a partial failure finds null for
  // whatever was not created. Handles still held at this point would be lost, so they must be
  // released before this call.
  t.cplex_env = t.cplex_prob = t.cplex_env2 = t.cplex_prob2 = nullptr;
  const bool talk = zq->opt.outlev > 0;
  void** envs[2] = {&t.cplex_env, &t.cplex_env2};
  void** probs[2] = {&t.cplex_prob, &t.cplex_prob2};
  const char* names[2] = {"cplexlp", "cplexlp2"};
  const char* openFail[2] = {"\nCould not open CPLEX environment.\n", "\nCould not open CPLEX environment2.\n"};
  const char* createFail[2] = {"Failed to create CPLEX model.\n", "Failed to create CPLEX model2.\n"};
  for (int k = 0; k < 2; ++k) {
    // Needs no test afterwards, because a failed bind does not return.
    cplex_bind_check(zq);
    int status = 0;
    *envs[k] = entry<CpxOpenFn>(t.cplex_fns, kCpxOpen)(&status);
    if (!*envs[k]) {
      if (talk) {
        char text[1024] = {};
        // No environment exists yet, so the text is asked for with a null one; if the call returns
        // null, the local buffer is printed instead.
        const char* s = entry<CpxErrorStringFn>(t.cplex_fns, kCpxErrorString)(nullptr, status, text);
        std::fprintf(stderr, "%s%s\n", openFail[k], s ? s : text);
        std::fflush(stderr);
      }
      // When the second round fails, the first environment and problem stay in the context for
      // zqLpHandlesRelease to free.
      return lpFailure(zq);
    }
    *probs[k] = entry<CpxCreateFn>(t.cplex_fns, kCpxCreateProb)(*envs[k], &status, names[k]);
    if (!*probs[k]) {
      if (talk) {
        std::fputs(createFail[k], stderr);
        std::fflush(stderr);
      }
      return lpFailure(zq);
    }
    // The work arrays are shared by both problems, so they are allocated once, after the first
    // pair exists.
    if (k == 0) driverArrays(zq);
  }
  return 1;
}

int dravixCreateModels(ZQ_context* zq) {
  ZqSolveTail& t = zq->tail;
  const bool talk = zq->opt.outlev > 0;
  // With warm_mode 2 a first problem already in the context, such as one placed by dravixCopyInto,
  // is kept together with its library initialisation. The work arrays and the second problem are
  // still made below.
  if (!(zq->act->warm_mode == 2 && t.dravix_prob)) {
    dravix_bind_check(zq);
    if (dravixInit(zq, zq) != 0) return lpFailure(zq);
    if (entry<DrvCreateFn>(t.dravix_fns, kDrvCreateProb)(&t.dravix_prob) != 0 || !t.dravix_prob) {
      // Whatever a failed call left in the handle is dropped, so that the release does not destroy
      // it.
      t.dravix_prob = nullptr;
      if (talk) std::fputs("Failed to create DRAVIX model.\n", stderr);
      return lpFailure(zq);
    }
  }
  driverArrays(zq);
  if (entry<DrvCreateFn>(t.dravix_fns, kDrvCreateProb)(&t.dravix_prob2) != 0 || !t.dravix_prob2) {
    t.dravix_prob2 = nullptr;
    if (talk) std::fputs("Failed to create DRAVIX model2.\n", stderr);
    return lpFailure(zq);
  }
  return 1;
}

void zqLpHandlesRelease(ZQ_context* zq) {
  ZqSolveTail& t = zq->tail;
  zqClpDelete(static_cast<ZqClpModel*>(t.clp_model));
  zqClpDelete(static_cast<ZqClpModel*>(t.clp_model2));
  t.clp_model = t.clp_model2 = nullptr;
  // The entries can be called only through a bound table, and the create functions bind it before
  // they make a handle.
  if (t.cplex_fns[kCpxOpen]) {
    void** envs[2] = {&t.cplex_env, &t.cplex_env2};
    void** probs[2] = {&t.cplex_prob, &t.cplex_prob2};
    for (int k = 0; k < 2; ++k) {
      // The problem belongs to its environment, so it has to go before the environment is closed.
      if (*probs[k]) entry<CpxFreeProbFn>(t.cplex_fns, kCpxFreeProb)(*envs[k], probs[k]);
      if (*envs[k]) entry<CpxCloseFn>(t.cplex_fns, kCpxClose)(envs[k]);
      *probs[k] = *envs[k] = nullptr;
    }
  }
  if (t.dravix_fns[kDrvInit]) {
    // The second problem goes first, because the library itself is shut down right after the first
    // problem is destroyed and no entry may use a problem after that.
    if (t.dravix_prob2) entry<DrvDestroyFn>(t.dravix_fns, kDrvDestroyProb)(t.dravix_prob2);
    if (t.dravix_prob) {
      entry<DrvDestroyFn>(t.dravix_fns, kDrvDestroyProb)(t.dravix_prob);
      entry<DrvFreeFn>(t.dravix_fns, kDrvFree)();
    }
  }
  // With all handles null, a repeated release has nothing left to free.
  t.dravix_prob = t.dravix_prob2 = nullptr;
}

// A source without a problem leaves the target untouched. The target binds a table of its own,
// under its own library name option, and the copied problem is what dravixCreateModels keeps when
// warm_mode is 2.
void dravixCopyInto(const ZQ_context* src, ZQ_context* dst) {
  if (!src->tail.dravix_prob) return;
  dravix_bind_check(dst);
  void** fns = dst->tail.dravix_fns;
  if (dravixInit(dst, dst) != 0) {
    dst->tail.dravix_prob = nullptr;
  }
  if (entry<DrvCreateFn>(fns, kDrvCreateProb)(&dst->tail.dravix_prob) != 0) {
    dst->tail.dravix_prob = nullptr;
    return;
  }
  entry<DrvCopyProbFn>(fns, kDrvCopyProb)(dst->tail.dravix_prob, src->tail.dravix_prob, "");
  entry<DrvCopyControlsFn>(fns, kDrvCopyControls)(dst->tail.dravix_prob, src->tail.dravix_prob);
}
