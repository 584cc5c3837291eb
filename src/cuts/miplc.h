// The store of linear rows kept for a whole mixed-integer solve: the cuts
// derived at the root (and, in the hybrid method, its linearisations), in
// coordinate form with bounds per row. Every cut has a record, found by its
// identifier, hashed, and linked newest first in the list of cuts not yet
// applied. Allocation failures unwind to the recovery point (-503).
#pragma once

#include <cstdint>
#include <cstdio>

struct ZQ_context;
struct ZqRowBlock;

struct MinlpCut {
  int64_t idc;        // row of the store holding the cut
  int str_con;        // position of its first entry
  int str_var;
  int str_coef;
  int nnz;
  int family;
  int to_apply;       // 0 while unapplied, 1 once applied
  int next;           // next (older) unapplied cut, -1 at the end
  int id;
  uint64_t hash;      // all bits set until computed
};

struct MipLc {
  ZQ_context* zc;
  int m_orig;         // model constraint count at creation
  int n;
  int m;              // rows stored
  int64_t nnz;
  double* lbs;        // [m]
  double* ubs;        // [m]
  int* rows;          // [nnz]
  int* vars;          // [nnz]
  double* vals;       // [nnz]
  MinlpCut* cuts;     // [cut_cap]
  MinlpCut* unapplied;
  MinlpCut* applied;
  int cut_cap;
  int cut_step;
  int num_applied;
  int num_unapplied;
  int num_removed;
};

MipLc* MIPLCconstruct(int n, int m_orig, ZQ_context* zc);
void MIPLCdestruct(MipLc* lc);
void MIPLCfreeCutPool(MipLc* lc);
void MIPLCaddConstraints(int k, const double* lbs, const double* ubs, int64_t e, const int* offsets,
                         const int* vars, const double* vals, MipLc* lc);
void MIPLCupdateConstraints(int k, int shift, const double* lbs, const double* ubs, int64_t e,
                            const int* rows, const int* vars, const double* vals, MipLc* lc);
int MIPLCgetM(const MipLc* lc);
int64_t MIPLCgetNNZ(const MipLc* lc);
double* MINLPLCgetCLoBnds(const MipLc* lc);
double* MINLPLCgetCUpBnds(const MipLc* lc);
int* MINLPLCgetJacVars(const MipLc* lc);
double* MINLPLCgetJacValues(const MipLc* lc);
int MINLPLCgetNumConsOrig(const MipLc* lc);
ZQ_context* MINLPLCgetZC(const MipLc* lc);
void MIPLCevalC(const MipLc* lc, const double* x, double* activities);

// Cuts.
int MIPupdateCutsManager(MipLc* lc, int family, int nnz);
void MIPreallocCutsManager(MipLc* lc);
int MIPaddCutImpl(MipLc* lc);
void MIPsetHashKeyVal(MipLc* lc, int id, int nnz, const int* vars, const double* vals);
void addCutToRootNode(ZQ_context* zc, MipLc* lc, int family, int nnz, const int* offsets,
                      const int* vars, double ub, const double* vals);
void addCutsToRootNode(ZQ_context* zc, MipLc* lc, int family, const ZqRowBlock* block);

MinlpCut* MINLPLCgetCutFromId(const MipLc* lc, int id);
MinlpCut* MINLPLCgetUnappliedCuts(const MipLc* lc);
MinlpCut* MINLPLCgetAppliedCuts(const MipLc* lc);
MinlpCut* MINLPLCgetCutsPool(const MipLc* lc);
int64_t MINLPCutGetIdc(const MinlpCut* c);
int MINLPCutGetStrConId(const MinlpCut* c);
int MINLPCutGetStrVarId(const MinlpCut* c);
int MINLPCutGetStrCoefId(const MinlpCut* c);
int MINLPCutGetNnz(const MinlpCut* c);
int MINLPCutToApply(const MinlpCut* c);
int MINLPCutIdNext(const MinlpCut* c);
int MINLPCutIdPool(const MinlpCut* c);
uint64_t MINLPCutGetHashKey(const MinlpCut* c);
int64_t MINLPPoolGetIdc(int id, const MipLc* lc);
void MINLPCutSetConId(int id, int64_t idc, MipLc* lc);

int MINLPLCgetNumAppliedCuts(const MipLc* lc);
void MINLPLCsetNumAppliedCuts(MipLc* lc, int v);
void MINLPLCincrNumAppliedCuts(MipLc* lc);
void MINLPLCdecrNumAppliedCuts(MipLc* lc);
int MINLPLCgetNumUnAppliedCuts(const MipLc* lc);
void MINLPLCsetNumUnAppliedCuts(MipLc* lc, int v);
void MINLPLCincrNumUnAppliedCuts(MipLc* lc);
void MINLPLCdecrNumUnAppliedCuts(MipLc* lc);
int MINLPLCgetNumRemovedCuts(const MipLc* lc);
void MINLPLCincrNumRemovedCuts(MipLc* lc);
int MINLPLCgetNumCuts(const MipLc* lc);

// Lists.
void buildMinlpCut(MinlpCut* c, int str_con, int str_var, int str_coef, int64_t idc, int nnz, int family);
int addNewCutToLlist(MipLc* lc, MinlpCut** head, MinlpCut* c);
void removeCutFromCID(MipLc* lc, int64_t idc);
// Unlinks cut `id` from the list at *head: *unlinked falls by one when it
// was there, *not_found rises by one when it was not.
void swapCutLlist(MipLc* lc, MinlpCut** head, int id, int* unlinked, int* not_found);
int computeNumUnappliedCuts(const MipLc* lc, const MinlpCut* head);
double MIPLCevalCutActivity(const MipLc* lc, const MinlpCut* c, const double* x, double bndrange);

// Sub-problems.
void MIPLCappendConstraints(const MipLc* lc, int row_offset, int64_t entry_offset, int* con_types,
                            double* con_lo, double* con_up, int* entry_rows, int* entry_vars);
void MIPLCappendJacValues(const MipLc* lc, int64_t entry_offset, double* values);
void MIPLCappendOneCut(MipLc* lc, int id, int con, int64_t entry_pos, int* con_types,
                       double* con_lo, double* con_up, int* entry_rows, int* entry_vars);
void MIPLCappendCutJacValues(const MipLc* lc, int id, int64_t entry_pos, double* values);
// Take an appended cut out of a sub-problem's linear structure again. The
// structure has *num_entries entries, the cut's at entry_pos on, in
// constraint con of *num_cons: its entries move behind the others (by block
// exchange, the order of the others kept), the row index of every entry
// that followed it and lies in a later row is lowered by one, and both
// counts shrink (by the cut's entries and by one row).
void MIPLCeraseOneCut(const MipLc* lc, int id, int con, int64_t entry_pos, int* num_cons, int64_t* num_entries,
                      int* entry_rows, int* entry_vars);
// The same block exchange on the entry values (num_entries before the cut
// is taken out).
void MIPLCeraseCutJacValues(const MipLc* lc, int id, int64_t entry_pos, int64_t num_entries, double* values);
// The bounds and type of constraint con move behind those of the other
// num_cons - 1 constraints, which move up one place.
void MIPLCeraseBounds(int con, int num_cons, int* con_types, double* con_lo, double* con_up);

void MIPLCdump(FILE* f, const MipLc* lc, const char* title);
