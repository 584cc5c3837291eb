// The KKT system of the barrier's direct steps: the choice of the solver
// codes of both barrier systems, of the storage form and of shared storage,
// and the KKT system's life cycle (allocation, set-up of the solver controls
// and of the structure, change of form, release). Everything lives in the
// context: the system in the barrier block, the solver workspace in
// zq->tail.linsys[kLinsysKktBarrier - 1], the codes in zq->tail.linsys_solver.
#pragma once

#include <cstdint>

struct ZQ_context;

// Storage forms (the values of bar_linsys).
inline constexpr int kFormFull = 0;    // every primal unknown, then the multipliers
inline constexpr int kFormSlacks = 1;  // barrier variables, then every row's multiplier
inline constexpr int kFormBounds = 2;  // as 1 without the bound rows
inline constexpr int kFormIneqs = 3;   // as 2 without the eliminated inequality rows

struct ZqKktSystem {
  int form;
  int n;                  // dimension
  int64_t nz;             // stored entries
  int64_t* colStart;      // [n + 1], 1-based once built
  int64_t* rowIdx64;      // [nz] code 6
  int* rowIdx;            // [nz] other codes
  int* colIdx;            // [nz] codes 4 and 5 (coordinate form)
  int* fill;              // [n] fill counters
  int64_t* diagPos;       // [numBarVars] 0-based position of each primal diagonal
  int64_t* perm;          // [nz] code 6: in-column position after the sort
  double* values;         // [nz]
  double pertH;           // primal perturbation of the Hessian block
  double regKKT;          // dual regularisation of the constraint diagonal
  double regAUG;
  double regCandidate;    // computed at every assembly (at most 1e-8)
  double regApplied;
  double* regRow;         // [numCons] applied per row
  int regularize_kkt;
  int regularize_aug;
  int secondLevel;
  int analysisNeeded;
  int shared;             // one storage serves both barrier systems
  int holdsAug;           // the shared storage currently holds the AUG system
  int negPivotLimit;
  // Form 3: the Hessian block holds the pattern of H + A_E^T A_E.
  int64_t hessMergedNnz;
  int* hessMergedRow;     // lower triangle, 0-based
  int* hessMergedCol;
  int* diagMissing;       // [numBarVars]
  int64_t* hessColStart;  // [numBarVars + 1] column starts of the merged pattern
};

// Model facts the choices read (filled by the barrier initialisation).
struct ZqLinsysFacts {
  int boundConstrainedOnly;
  int hasCompCons;
  int fixedVars;         // fixed variables
  int extraVars;         // penalty or relaxation variables
  int cones;             // cones kept as cone blocks
  int conesAsQuad;       // Q: cones reformulated as quadratic constraints
  int ineqRows;          // inequality rows other than cone rows
  int markedConvex;
  int conesIdentified;   // identified with bar_conic_enable 1
};

// Solver codes of both barrier systems (AUG, KKT) from the effective
// linsolver; n + m of the presolved problem decides the hybrid choice.
void barrierChooseSolvers(ZQ_context* zq);
// Storage form of both systems; stores it in the barrier block and in the
// effective bar_linsys.
int barrierChooseForm(ZQ_context* zq, const ZqLinsysFacts& f);
// Shared storage of the two systems (bar_linsys_storage).
int barrierChooseSharedStorage(ZQ_context* zq, const ZqLinsysFacts& f);

void barrierKKTalloc(ZQ_context* zq);
void barrierKKTinit(ZQ_context* zq);
void barrierKKTswitchForm(ZQ_context* zq, int form);
void barrierKKTfree(ZQ_context* zq);
// Releases both barrier systems' outside-solver state and the KKT system
// (part of the barrier clean-up).
void barrierLinsysCleanup(ZQ_context* zq);
// Releases the linear-solver workspace of one kind (1..4): its outside
// solver, its arrays and the record; nothing when there is none.
void linsysReleaseWorkspace(ZQ_context* zq, int kind);
// The release at the end of a pass: as linsysReleaseWorkspace, except on a
// context that keeps its factor storage, where the MA27/MA57 arrays stay
// for the next set-up (the context's release frees them).
void linsysRetireWorkspace(ZQ_context* zq, int kind);

// Number of multiplier unknowns of the current form (rows kept).
int barrierKKTkeptRows(const ZQ_context* zq);

// Unknown index of each row's multiplier in the given form (-1 for rows the
// form drops); m entries.
void barrierKKTrowUnknowns(const ZQ_context* zq, int form, int* unknown);
// The same map kept in the Newton record: made once per structure and form,
// then reused by every assembly and solve.
const int* barrierKKTrowUnknownMap(ZQ_context* zq, int form);
// *p holds at least `need` entries (one at least), grown through the typed
// allocators; *len tracks its length. For the Newton record's work vectors.
double* barrierNewtonWork(ZQ_context* zq, double** p, int64_t* len, int64_t need);
// Releases what the assembly keeps beside the structure (kkt_assembly.cpp);
// part of every release of the structure.
void barrierKKTnewtonRelease(ZQ_context* zq);
// The linear-solver workspace of a system kind, created zero-filled on
// first use.
struct ZqLinSysWork;
ZqLinSysWork* barrierLinsysWorkspace(ZQ_context* zq, int kind);
// Controls of a system's solver (KKT system: kktSystem 1) as the set-up of
// either barrier system gives them.
void barrierSetSolverControls(ZQ_context* zq, ZqLinSysWork* w, int code, int kktSystem);
// Initial solver arrays of a system of order n with nz stored entries:
// MA27/MA57 KEEP, IWORK, IFACT and FACT, or the 32-bit column starts of
// codes 7 and 8.
void barrierAllocSolverArrays(ZQ_context* zq, ZqLinSysWork* w, int code, int n, int64_t nz);
// Releases those arrays and the solve work array (the workspace stays).
void barrierFreeSolverArrays(ZqLinSysWork* w);
