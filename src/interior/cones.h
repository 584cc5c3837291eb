// Second-order cone constraints of the presolved problem: their
// identification among the L2-norm and quadratic constraints, the cone
// block data that the cone algebra works on, and the rewriting of L2-norm
// constraints as quadratics over auxiliary variables when cone blocks are
// off. Both records are part of the barrier's state (zq->bar).
#pragma once

#include <cstdint>
#include <vector>

struct ZQ_context;

// Cone kinds.
inline constexpr int kConeQuadUnit = 0;    // quadratic, every coefficient 1
inline constexpr int kConeQuadScaled = 1;  // quadratic with other coefficients
inline constexpr int kConeRotated = 2;     // one negative cross product
inline constexpr int kConeL2 = 3;          // L2-norm constraint

// Constraint bound types of the cone markings (beside 0..4 of the shared
// bound type).
inline constexpr int kConTypeUpper = 2;
inline constexpr int kConTypeCone = 5;        // "socone"
inline constexpr int kConTypeConeToQuad = 6;  // "conetoquad"

// Constraint structure types.
inline constexpr int kStructLinear = 1;
inline constexpr int kStructQuadratic = 2;
inline constexpr int kStructConic = 3;

// One identified cone, built during identification and consumed by the
// set-up. Kind-3 cones borrow the L2-norm record's rows, coefficients and
// constants; the other kinds own every array.
struct ZqConeRecord {
  int kind = 0;
  int constraint = -1;          // presolved constraint
  int dimension = 0;
  int tailCount = 0;
  int headCount = 0;
  std::vector<int> headVars;
  std::vector<int> tailVars;
  std::vector<int> tailRowsOwned;
  std::vector<double> tailCoefsOwned;
  std::vector<double> headCoefs;
  const int* tailRows = nullptr;
  const double* tailCoefs = nullptr;
  const double* tailConstants = nullptr;  // NULL: zeros
  double headConstant = 0.0;
};

// The cone block data.
struct ZqConeData {
  int K;                 // cone blocks; 0: no cone handling
  int identified;        // cones found by the last identification
  int N;                 // total dimension
  int64_t matNnz;        // triples of M
  int64_t kktNnz;        // entries the cone blocks add to the KKT matrix
  int parallel;
  int* kinds;            // [K]
  int* cons;             // [K]
  int* dims;             // [K]
  int* offsets;          // [K + 1]
  int* matCols;          // [matNnz] presolved variable
  int* matRows;          // [matNnz] cone coordinate
  int* conToCone;        // [pre_m]
  double* matVals;       // [matNnz]
  double* constants;     // [N]
  double* jordanE;       // [N] 1 at every head coordinate
  double* coneVars;      // not owned
  double* sqrtVars;      // [N]
  double* coneMults;     // not owned
  double* scalingPoint;  // [N]
  double* scalingDet;    // [K]
  double* sqrtScaling;   // [N]
  double* corrWork;      // [10 N + 2 K] scratch of the corrector's cone blocks
  int lineSearchReady;
  int* savedBound;       // [pre_n] lower bound 0 relaxed for a head
  int expanded;          // 1: expanded form in the KKT matrix
  int loopThreads;
  int loopBlasThreads;
};

// The cone-to-quadratic data.
struct ZqConicQuad {
  int count;
  int totalDim;
  int64_t nnz;
  int* cons;             // [count] presolved constraint
  int* appCons;          // [count]
  int* dims;             // [count]
  int* offsets;          // [count + 1]
  int* entryVars;        // [nnz]
  int* entryRows;        // [nnz]
  int* conToBlock;       // [pre_m]
  double* entryVals;     // [nnz]
  double* constants;     // [totalDim]
};

int identifySOConeCons(ZQ_context* zq);
void setSOConeConsStuff(ZQ_context* zq, std::vector<ZqConeRecord>& recs);
int setConicAsQuadratic(ZQ_context* zq);
// 1 when the application constraint's quadratic form is a cone (rec
// filled), else 0. varMap: application variable -> presolved (-1 removed).
int translateQuadToSOConeConsNewAPI(ZQ_context* zq, int appCon, ZqConeRecord* rec,
                                    const int* varMap, const int* conMap);
void clearSOConeCnts(ZQ_context* zq, std::vector<ZqConeRecord>* recs);
void freeSOConeConsStuff(ZQ_context* zq);
void freeConicAsQuadratic(ZQ_context* zq);
