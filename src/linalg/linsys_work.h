// The linear-solver workspace of one system kind and the codes that name the
// solvers. Plain data, owned by the context (zq->tail.linsys[kind - 1]) from
// the set-up of its system to the barrier clean-up; every array goes through
// the typed allocators. It lives with the factorisations, which grow a
// workspace's arrays in place; the interior-point and active-set systems
// above fill and read it.
#pragma once

#include <cstdint>

// Workspace kinds (the index into zq->tail.linsys is kind - 1).
inline constexpr int kLinsysAugBarrier = 1;
inline constexpr int kLinsysKktBarrier = 2;
inline constexpr int kLinsysAugActive = 3;
inline constexpr int kLinsysKktActive = 4;

// Linear-solver codes of a system.
inline constexpr int kSolverHost = -1;     // the host's linear-solver routine
inline constexpr int kSolverDense = 3;     // dense QR path, no sparse system
inline constexpr int kSolverMa27 = 4;
inline constexpr int kSolverMa57 = 5;
inline constexpr int kSolverPardiso = 6;   // sparse back end, sorted 64-bit rows
inline constexpr int kSolverMa97 = 7;      // sparse back end, 32-bit starts
inline constexpr int kSolverMa86 = 8;      // sparse back end with its ordering step
inline constexpr int kSolverRefused = 9;

struct ZqMumpsAdapter;  // state of the outside sparse solver (mumps_adapter.h)

// Code 6: the handle's parameter array (1-based entries as iparm(k) =
// iparm[k - 1]), the phase, the error of the last call and whether the
// handle holds factor memory.
struct ZqPardisoRecord {
  int64_t iparm[64];
  int64_t phase;
  int64_t error;
  int memHeld;
};

// Codes 7 and 8: the control and information records of their interfaces
// (the fields the library sets and reads).
struct ZqSparseControl {
  int f_arrays;       // 1: 1-based arrays
  int solve_blas3;
  int print_level;    // diagnostics_level for code 8
  int nemin;          // node amalgamation, 0 keeps the solver's own
  int scaling;
  int ordering;       // code 7: 1 AMD, 3 METIS, 5/6 automatic; code 8: the ordering method
  double u;           // pivot tolerance
};
struct ZqSparseInfo {
  int flag;
  int matrix_rank;
  int64_t num_neg;
  int64_t num_flops;
};

struct ZqLinSysWork {
  // MA27 / MA57 controls and information (MA57 uses the first 20 ICNTL).
  int64_t icntl[30];
  double cntl[5];
  int64_t info[40];
  double rinfo[20];
  // MA27 / MA57 arrays with their lengths: IKEEP or KEEP, IW1 or IWORK,
  // IW or IFACT, A or FACT.
  int64_t* keep;
  int64_t lkeep;
  int64_t* iwork;
  int64_t liwork;
  int64_t* iw;
  int64_t liw;
  double* a;
  int64_t la;
  int64_t nsteps;            // MA27
  int64_t maxfrt;            // MA27
  // MA27 / MA57: IW and A hold factors of the present analysis (a
  // factorisation ran since the last analysis or allocation of the arrays).
  int factorsHeld;
  int64_t* perm;             // MA57 restart permutation [liwork]
  double* w;                 // solve work array
  int64_t lw;
  int ma57_space_failures;   // stops for lack of real space since the set-up
  // MA27 factorisation scratch (input-row sort and front lists), grown to the
  // largest need and reused by every factorisation of the structure.
  int64_t* scratch_i;
  int64_t lscratch_i;
  double* scratch_a;
  int64_t lscratch_a;
  // Outside sparse solvers (codes 6, 7, 8), all on one adapter.
  ZqMumpsAdapter* mumps;
  ZqPardisoRecord pardiso;
  ZqSparseControl control;
  ZqSparseInfo sinfo;
  int* colStart32;           // [N + 1] 32-bit copy of the column starts (codes 7, 8)
  int handlesExist;
  int handlesReleased;
};
