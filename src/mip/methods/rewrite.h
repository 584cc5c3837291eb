// Integer-variable rewriting: a model whose integer variables are to be
// relaxed, or whose binaries are to become complementarity pairs, is copied
// into a private sub-context, rewritten there and solved by ZQ_solve; the
// results come back into the host's context and the caller's arrays.
#pragma once

struct ZQ_context;

// What the sub-context's output routine and user pointer receive.
struct ZqRewriteInfo {
  int n, m;                  // host sizes
  long long nnzJ, nnzH;
  int sub_n, sub_m;          // rewritten sizes (n + b, m + b)
  long long sub_nnzJ;        // nnzJ + 2b
  ZQ_context* sub;
  ZQ_context* host;
  void* user;                // the host's user pointer of the solve
  int* marks;                // [n] 0 kept, 1 relaxed, 2 turned into a pair
};

struct ZqRewrite {
  ZQ_context* zq;
  ZqRewriteInfo* info;
  ZQ_context* sub;
  int* marks;                // [n]
};

ZqRewrite* MODELconstruct(ZQ_context* zq);
// Marks the variables, reports the rewrite and builds the sub-context: 0,
// -600 when the sub-context or a call on it fails, -503 out of memory.
int MODELinit(ZQ_context* zq, ZqRewrite* rec);
// Solves the rewritten model and copies its results back; its return code.
int MODELsolve(ZqRewrite* rec, double* x, double* lambda, double* obj, void* userParams);
// Frees the sub-context, the info record and the marks; NULL does nothing.
void MODELfree(ZqRewrite* rec);
// Frees the record; NULL does nothing.
void MODELdestruct(ZqRewrite* rec);
// Output routine of the sub-context: prints text through the host context.
int modelPuts(const char* text, void* info);
