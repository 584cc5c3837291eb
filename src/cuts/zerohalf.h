// Zero-half ({0,1/2}-Chvatal-Gomory) separation for a pure integer system
// given in rows with integer data: the parity image of the system, the
// cheapest weakening of odd columns by variable bounds, the derivation of a
// cut from a set of rows, the odd-cycle search on the doubled parity graph
// and the tabu search over row sets. All state belongs to one call.
#pragma once

#include <vector>

struct ZQ_context;

// The integer system, over the caller's arrays.
struct ZhSystem {
  int m = 0, n = 0, nnz = 0;
  const int* beg = nullptr;    // [m]
  const int* len = nullptr;    // [m]
  const int* ind = nullptr;    // [nnz]
  const int* val = nullptr;    // [nnz]
  const int* lb = nullptr;     // [n], -1e9 for none
  const int* ub = nullptr;     // [n], 1e9 for none
  const int* rhs = nullptr;    // [m]
  const char* sense = nullptr; // [m] 'L', 'G' or 'E'
  const double* x = nullptr;   // [n]
};

// The parity image of the system at its point.
struct ZhParity {
  int m = 0, n = 0, nodd = 0;
  std::vector<int> beg, len, col;  // odd entries of each row
  std::vector<char> rhsOdd;
  std::vector<double> x, slack;
  std::vector<char> rowDel, colDel;
  std::vector<int> gcd;
  std::vector<signed char> possWeak;  // -1 none, 0 even bound, 1 odd bound, 2 either
  std::vector<signed char> evenBound, oddBound;  // 0 lower, 1 upper
  std::vector<double> evenLoss, oddLoss, minLoss;
};

struct ZhWeakening {
  std::vector<int> cols;
  std::vector<signed char> bound;  // 0 lower, 1 upper
};

struct ZhCut {
  std::vector<int> rows;   // rows combined
  std::vector<int> cols;   // ascending
  std::vector<int> coefs;
  int rhs = 0;
  char sense = 'L';
  double violation = 0.0;
};

// A list of distinct cuts, at most kZhMaxCuts.
inline constexpr int kZhMaxCuts = 100;
struct ZhCutList {
  std::vector<ZhCut> cuts;
  // Appends the cut unless the list holds the same one; true when appended.
  bool add(ZhCut&& cut);
};

// Builds the parity system; -1 when the point violates a row by more than
// 1e-6, else 0.
int get_parity_ilp(const ZhSystem& ilp, ZhParity* p);

// Cheapest way to weaken the listed columns so that the combination ends
// with even or odd right-hand side; returns 2 both, 1 odd only, 0 even only,
// -1 none.
int best_weakening(int count, const int* cols, int parity, double* evenSlack, double* oddSlack, double slack,
                   ZhWeakening* evenWeak, ZhWeakening* oddWeak, int oddOnly, int violatedOnly, const ZhParity& p);

// Sums the rows (each divided by its divisor, 'G' rows subtracted) into
// coef [n] and *rhs; with the slack test, 0 once their slacks reach 0.9999.
int get_ori_cut_coef(int count, const int* rows, int* coef, int* rhs, int slackTest, const ZhParity& p,
                     const ZhSystem& ilp);

// Weakens, halves and rounds the combination in place: 1 a cut (its
// predicted violation in *violation), 0 none, -1 the derivation failed.
int best_cut(int* coef, int* rhs, double* violation, int violatedOnly, int* failed, const ZhParity& p,
             const ZhSystem& ilp);

// Odd-cycle search; at most kZhMaxCuts cuts violated by more than 0.0011.
ZhCutList basic_separation(const ZhParity& p, const ZhSystem& ilp);

// What a tabu run did, for inspection.
struct ZhTabuTrace {
  int iterations = 0;
  int restarts = 0;
  int maxPeriod = 0;
  int minPeriod = 0;
  std::vector<int> periods;  // the prohibition period after each iteration
  std::vector<int> draws;    // the rows chosen as tight start rows
};

// The prohibition period of the tabu search after a quick return to a set
// (grown by a tenth, at least by 1, to at most m - 2) and after a long time
// without one (shrunk by a tenth, at least by 1, to no less than 3).
int increase_prohib_period(int period, int m);
int decrease_prohib_period(int period);

// Tabu search over row sets; draws from a generator owned by the call.
ZhCutList tabu_012(const ZhParity& p, const ZhSystem& ilp, ZhTabuTrace* trace = nullptr);

// The separator: 1 cuts found (the six arrays allocated with the context's
// allocator, the caller frees them), 0 none, -1 the point violates a row.
int sep_012_cut(ZQ_context* zq, int m, int n, int nnz, const int* beg, const int* len, const int* ind,
                const int* val, const int* lb, const int* ub, const int* rhs, const char* sense, const double* x,
                int aggressive, int* cutCount, int* nzTotal, int** starts, int** lengths, int** cols, int** coefs,
                int** rhss, char** senses);

// ---------------------------------------------------------------------------
// Zero-half cuts from the model's rows and from the separation row set.

#include <cstdio>

struct MipLc;
struct ZqSepRowSet;
struct ZqRowBlock;

// One side of one pure integer row, a.x <= b over vars: divided by the gcd
// of its data and halved into the store (family 3) when that gives even
// coefficients and an odd right-hand side.
void generateZhCUT(ZQ_context* zq, MipLc* store, int count, const int* vars, const double* a, double b);

// Derives the cuts of each finite side of every pure integer linear row of
// the model (each side first freed of the body's constant) into the store.
// *examined: rows examined; *derived: cuts added (also the zero-half
// record's root cuts). The debug flag and file are not read.
void CUTSaddZeroHalf(ZQ_context* zq, const double* jacobianValues, int debugFlag, FILE* debugFile, MipLc* store,
                     int* examined, int* derived);

// The zero-half cuts of the pure integer rows of the set that the point
// satisfies (model rows are the first modelRows of the set; of the rows
// after them only the last 2000 take part), each as a.x <= rhs in *cuts
// (allocated with the node context's allocator; the caller frees it with
// freeConstraintsArrayPointers). Returns the separator's result: 1 cuts,
// 0 none, -1 the point violates a row; 0 as well when no row qualifies.
int zeroHalfFromRowSet(ZQ_context* opts, ZQ_context* node, const ZqSepRowSet* rows, int modelRows, const double* x,
                       ZqRowBlock* cuts);
