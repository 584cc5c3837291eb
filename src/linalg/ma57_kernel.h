// Internal interface of the multifrontal factorisation kernel of the sparse
// LDL^T solver: the kernel entry, its block moves and the final conversion
// of the factors, and the dense elimination of one frontal matrix.
#pragma once

#include <cstdint>

struct ZQ_context;

// The kernel. LFACT is the length of FACT it may use (the driver keeps a
// tail of its own beyond it); HOLD the 40-word restart record; BIGA the
// largest modulus of the (scaled) matrix entries.
void ma57od_(const int64_t* n, const int64_t* expne, double* fact, const int64_t* lfact,
             int64_t* ifact, const int64_t* lifact, const int64_t* lrow, int64_t* perm,
             const int64_t* nsteps, const int64_t* nstk, const int64_t* node, double* diag,
             double* schnab, int64_t* ppos, const double* cntl, const int64_t* icntl,
             int64_t* info, double* rinfo, int64_t* hold, const double* biga, ZQ_context* zq);

// Moves FACT (real != 0) or IFACT (real = 0) entries J1+1 .. J2-1 up so that
// they end at ITOP-1; then J2 = ITOP and J1 = the position before them.
void ma57pd_(double* fact, int64_t* ifact, int64_t* j1, int64_t* j2, const int64_t* itop,
             const int64_t* real);

// Moves the off-diagonal of every 2x2 pivot into the list after position
// NEXT and negates the multipliers inside every pivot triangle.
void ma57wd_(double* fact, const int64_t* lfact, const int64_t* ifact, const int64_t* lifact,
             int64_t* next);

// Running counts of one factorisation that the elimination of a front reads
// and updates (saved across restarts by the kernel).
struct Ma57Counts {
  int64_t npivtot;   // pivots so far (2x2 count two)
  int64_t neig;      // negative eigenvalues
  int64_t ntwo;      // 2x2 pivots
  int64_t nstatic;   // static pivots
  int64_t sign;      // reference sign of strategies 2 and 3 (0: not set)
  int64_t phase;     // strategy 4: 1 until the first modification, then 2
  bool static_on;    // static pivoting in force
};

// Controls of the elimination, fixed for the call.
struct Ma57FrontControls {
  int64_t n;
  int64_t strategy;    // ICNTL(7)
  int64_t nbmin;       // ICNTL(11), at least 1
  double u0;           // CNTL(1) limited to [0, 0.5]
  double tolzero;      // CNTL(2)
  double utarg;        // lowest threshold before static pivots
  double stctol;       // static pivot value
  int neg_limit;       // negative-pivot limit of the context
};

// Outcome of the elimination of one front.
enum class Ma57FrontResult { kDone, kEarlyStop, kZeroPivot, kSignChange };

// Eliminates up to NASS pivots of the NFRONT x NFRONT front F (row-major
// upper triangle, the strict lower triangle scratch), permuting the front
// and its index list LIST (pivots first, 2x2 members negated). On kDone the
// contribution block among the variables beyond the pivots is up to date.
// OPS accumulates RINFO(4) and RINFO(5).
Ma57FrontResult ma57EliminateFront(ZQ_context* zq, double* f, int64_t nfront, int64_t nass,
                                   int64_t* list, const Ma57FrontControls& c, Ma57Counts& cnt,
                                   double* diag, double* schnab, int64_t* info, double* rinfo,
                                   int64_t* npiv_out);
