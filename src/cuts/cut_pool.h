// The hashed cut pool: cuts lb <= a'x <= ub kept in one compressed-row area,
// filed by a 64-bit key of their coefficients in a bucket table so that
// duplicates are found quickly, ordered by their distance from a point, and
// appended to the linear constraints of node sub-problems.
//
// Slots grow in steps of 1000 and buckets in steps of 100; the index and
// coefficient area grows geometrically as cuts are stored. Allocation
// failures unwind to the recovery point of the running entry (-503).
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqBbNode;

// Cut families (also the statistics record that counts them: family - 2).
inline constexpr int kZqCutKnapsack = 2;
inline constexpr int kZqCutZeroHalf = 3;
inline constexpr int kZqCutGomory = 4;
inline constexpr int kZqCutClique = 5;
inline constexpr int kZqCutMir = 6;
inline constexpr int kZqCutLiftProject = 7;
// Scopes.
inline constexpr int kZqCutLocal = 1;
inline constexpr int kZqCutGlobal = 2;

// One bucket of the hash table: its head cut (-1 when empty) and its
// overflow list (entries of the pool's overflow arrays, -1 when none).
struct ZqCutBucket {
  int cut;
  int first;  // first overflow entry
  int last;   // last overflow entry
};

struct ZqCutPool {
  ZQ_context* zc;
  ZqBbNode* node;     // owning node, or none
  int kind;           // 1 inherited cuts of a node, 2 generated cuts
  int num_cuts;       // slots created
  int num_global;
  int num_local;
  int nnz;            // coefficients stored
  int size;           // slots allocated
  int n;              // app_n at creation
  int next_free;      // first free position of vars/vals (== nnz)
  int* ids;           // [size] cut at each sorted position
  int* positions;     // [size] sorted position of each cut
  int* vars;          // [area] variable index of each coefficient
  int* ptrs;          // [size + 1] cut k: ptrs[k] .. ptrs[k+1]-1
  int* feasi;         // [size] by sorted position: 0 unsorted, 1 satisfied, -1 violated
  uint64_t* keys;     // [size] all bits set until the coefficients are stored
  int* families;      // [size]
  int* scopes;        // [size]
  int* status;        // [size] 2
  double* vals;       // [area]
  double* lbs;        // [size] -DBL_MAX when none
  double* ubs;        // [size] +DBL_MAX when none
  double* activ;      // [size] by sorted position: distance measure of the sort
  int64_t area;       // entries allocated in vars and vals
  int num_buckets;
  int bucket_depth;   // 10
  ZqCutBucket* buckets;
  int* ovf_cut;       // overflow entries: cut index
  int* ovf_next;      // and next entry of the same bucket (-1 at the end)
  int num_ovf;
  int ovf_size;
  double* work;       // [n] scatter vector of the duplicate test
};

// Creation and release.
ZqCutPool* poolInit(ZQ_context* zc, ZqBbNode* node, int kind, int size);
void poolInitImpl(ZQ_context* zc, ZqCutPool* pool, ZqBbNode* node, int kind, int size);
int poolGetDefaultHashTabSize();
int poolGetDefaultHashBucSize();
// Releases the pool's arrays (not the record).
void poolFree(ZqCutPool* pool);
void poolFreeHashTable(ZqCutPool* pool);
void poolResizeHashTable(ZqCutPool* pool, int num_buckets);

// Insertion: create the slot, set its scope and family, store its
// coefficients, before the next slot is created. A pool made with an
// owning node adds to the node's pool of its kind (through the context's
// routine table).
int poolAddCutOne(ZqCutPool* pool, int* index);
int poolAddCuts(ZqCutPool* pool, int count, int* first);
int poolAddCutOneHash(ZqCutPool* pool, int* index, uint64_t key);
void Push(ZqCutPool* pool, int bucket, int index);
void poolSetCutScope(ZqCutPool* pool, int cut, int scope);
void poolSetCutFamily(ZqCutPool* pool, int cut, int family);
int poolAddCutLinStructOne(ZqCutPool* pool, int len, int cut, const int* vars, const double* vals,
                           double lb, double ub);
void poolAddCutHashKeyValOne(ZqCutPool* pool, int cut, uint64_t key);
void poolSetCutUb(ZqCutPool* pool, int cut, double ub);
void poolDecrNumCuts(ZqCutPool* pool);

// Lookup and duplicates.
int poolTestHash(const ZqCutPool* pool, uint64_t key);
// A new array (the caller frees it with zql_free_int) of the cuts filed in
// the key's bucket, head first; none and length 0 for an empty bucket.
int* poolGetBucketFromHash(ZqCutPool* pool, uint64_t key, int* length);
int poolCutBndEqual(double a, double b, double bndrange);
// 1 when candidate A and stored cut B are the same row.
int poolCheckCutCollision(ZqCutPool* pool, ZQ_context* zc, int n, int lenA, int lenB,
                          const int* varsA, double ubA, double ubB, double lbA, double lbB,
                          double bndrange, const int* varsB, const double* valsA,
                          const double* valsB);

// Use at a point and in sub-problems.
void poolSortCutsByActivity(ZqCutPool* pool, int n, const double* x, double bndrange);
void poolEvalCutFeasibility(const ZqCutPool* pool, int cut, const double* x, double bndrange,
                            int* flag, double* measure);
double poolEvalCut2Norm(const ZqCutPool* pool, int start, int end, const double* vals);
void poolAppendOneCut(const ZqCutPool* pool, int cut, int row, int con_pos, int64_t entry_pos,
                      int* con_types, double* con_lo, double* con_up, int* entry_rows,
                      int* entry_vars);
void poolAppendJacValues(const ZqCutPool* pool, int cut, int64_t entry_pos, double* values);

// Accessors (the first group is null-safe).
int poolGetNumCuts(const ZqCutPool* pool);
int poolGetNnz(const ZqCutPool* pool);
int poolGetSizeCuts(const ZqCutPool* pool);
int poolGetNumLocalCuts(const ZqCutPool* pool);
int poolGetNumGlobalCuts(const ZqCutPool* pool);
int* poolGetCutVars(const ZqCutPool* pool);
double* poolGetCutValues(const ZqCutPool* pool);
int* poolGetCutPtrs(const ZqCutPool* pool);
double* poolGetCutLbs(const ZqCutPool* pool);
double* poolGetCutUbs(const ZqCutPool* pool);
double poolGetCutLb(const ZqCutPool* pool, int cut);
double poolGetCutUb(const ZqCutPool* pool, int cut);
int* poolGetCutFamilies(const ZqCutPool* pool);
int poolGetCutFamily(const ZqCutPool* pool, int cut);
int* poolGetCutScopes(const ZqCutPool* pool);
int poolGetCutScope(const ZqCutPool* pool, int cut);
int* poolGetCutStatus(const ZqCutPool* pool);
uint64_t* poolGetCutHashKVArray(const ZqCutPool* pool);
uint64_t poolGetCutHashKV(const ZqCutPool* pool, int cut);
int* poolGetCutIds(const ZqCutPool* pool);
double poolGetCutActiv(const ZqCutPool* pool, int cut);
int poolGetCutFeasi(const ZqCutPool* pool, int cut);
ZQ_context* poolGetContext(const ZqCutPool* pool);
ZQ_context* poolGetZc(const ZqCutPool* pool);

// Debug displays on standard output.
void poolDisplay(const ZqCutPool* pool);
void poolDisplayHash(const ZqCutPool* pool);
