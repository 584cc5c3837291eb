// Solve-statistics JSON file and the debug-options tree.
#include "solve/json_stats.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/context.h"
#include "presolve/presolve.h"
#include "runtime/profile.h"

namespace {

// Keeps two cJSON trees on the context, both held as untyped pointers: the statistics document in
// drv.json_root and the options tree in drv.debug_options. The statistics document starts empty
// and is filled for a continuous solve at write time, so counters, times and return code must be
// final before zqWriteJSON, which also deletes it. The options tree is parsed from a file and then
// read through lookup, on which the section and value getters rest. Each tree has one release
// function, which nulls the pointer, so releasing twice does nothing.
cJSON* root(const ZQ_context* zq) { return static_cast<cJSON*>(zq->drv.json_root); }

// The "Solution" and "Bound" values of the return code.
void solutionStrings(const ZQ_context* zq, char sol[100], char bnd[100]) {
  const int rc = zq->return_code;
  const bool maximise = zq->obj_goal == 1;
  const bool convex = zq->pclass.isConvex == 1;
  const char* lowInf = maximise ? "+inf" : "-inf";   // the bound side of "no bound"
  const char* highInf = maximise ? "-inf" : "+inf";  // the value side of "no solution"
  std::snprintf(sol, 100, "%e", zq->obj_value);
  // Code 0 on a convex model makes the objective its own bound: 12.5 gives 1.250000e+01 twice. The
  // next branch keeps the objective as the value but has no bound to offer.
  if (rc == 0 && convex) {
    std::snprintf(bnd, 100, "%e", zq->obj_value);
  } else if (rc == 0 || (rc <= -100 && rc >= -103) || (rc <= -400 && rc >= -402)) {
    std::snprintf(bnd, 100, "%s", lowInf);
  } else if (rc == -200 && (!zq->presolve_state || convex)) {
    // Here no solution exists as far as the code can tell, so the bound meets the value at the
    // same infinity, "+inf" when minimising. Code -200 on a non-convex model with presolve_state
    // set goes to the last branch, which leaves the bound open.
    std::snprintf(sol, 100, "%s", highInf);
    std::snprintf(bnd, 100, "%s", highInf);
  } else {
    std::snprintf(sol, 100, "%s", highInf);
    std::snprintf(bnd, 100, "%s", lowInf);
  }
}

void addContinuousObjects(ZQ_context* zq, cJSON* doc) {
  cJSON* problem = cJSON_AddObjectToObject(doc, "Problem");
  cJSON_AddNumberToObject(problem, "NbVariables", zq->app_n);
  cJSON_AddNumberToObject(problem, "NbConstraints", zq->app_m);
  // cJSON stores numbers as double, so counts are exact up to 2^53.
  cJSON_AddNumberToObject(problem, "NbJacobianNZ", double(zq->app_nnzJ));
  cJSON_AddNumberToObject(problem, "NbHessianNZ", double(zq->app_nnzH));
  char sol[100], bnd[100];
  solutionStrings(zq, sol, bnd);
  // One clock reading serves both Solution and Bound, so their times agree.
  const float time = getElapsedTime(zq->profile, kZqWallSolve);
  cJSON* solution = cJSON_AddObjectToObject(doc, "Solution");
  // Written as a string because JSON has no number for infinity.
  cJSON_AddStringToObject(solution, "Value", sol);
  cJSON_AddNumberToObject(solution, "Time", double(time));
  cJSON* bound = cJSON_AddObjectToObject(doc, "Bound");
  cJSON_AddStringToObject(bound, "Value", bnd);
  cJSON_AddNumberToObject(bound, "Time", double(time));
  cJSON* alg = cJSON_AddObjectToObject(doc, "Algorithm");
  cJSON_AddNumberToObject(alg, "Status", zq->return_code);
  cJSON_AddNumberToObject(alg, "NumberOfIterations", zq->num_iters);
  cJSON* pre = cJSON_AddObjectToObject(doc, "Presolve");
  cJSON_AddNumberToObject(pre, "NbVariables", zq->pre_n);
  cJSON_AddNumberToObject(pre, "NbConstraints", zq->pre_m);
  cJSON_AddNumberToObject(pre, "NbJacobianNZ", double(zq->pre_nnzJ));
  cJSON_AddNumberToObject(pre, "NbHessianNZ", double(zq->pre_nnzH));
  // The presolve's own slot (the load slot runs only under debug 1).
  cJSON_AddNumberToObject(pre, "Time", double(zq->profile ? zq->profile->wall_total[kZqWallPresolve] : 0.0f));
  // Without a presolve object the counters are left out, while the sizes and the time above are
  // still written.
  if (const ZqPresolve* p = zq->presolve) {
    cJSON_AddNumberToObject(pre, "NbPasses", p->num_passes);
    cJSON_AddNumberToObject(pre, "NbFixed", p->num_fixed_vars);
    cJSON_AddNumberToObject(pre, "NbSingCon", p->num_singleton_cons);
    cJSON_AddNumberToObject(pre, "NbForcing", p->num_forcing_cons);
    cJSON_AddNumberToObject(pre, "NbSingDoubleton", p->num_singleton_doubletons);
    cJSON_AddNumberToObject(pre, "NbSingVar", p->num_singleton_vars);
    cJSON_AddNumberToObject(pre, "NbVarBndStrengthening", p->num_var_bound_strengthenings);
    cJSON_AddNumberToObject(pre, "NbVarCoeffStrengthening", p->num_var_coef_strengthenings);
    cJSON_AddNumberToObject(pre, "NbRedundantCstr", p->num_redundant_cons);
    cJSON_AddNumberToObject(pre, "NbImpliedComp", p->num_implied_compcons);
    cJSON_AddNumberToObject(pre, "NbSimpleSubstitution", p->num_simple_substitutions);
  }
}

const cJSON* lookup(const ZQ_context* zq, const char* k1, const char* k2, const char* k3) {
  const cJSON* item = static_cast<const cJSON*>(zq->drv.debug_options);
  // The first null key ends the path: keys (a, null, null) return the root's child a, and a null
  // k1 returns the root itself.
  for (const char* k : {k1, k2, k3}) {
    if (!k) break;
    // Covers both a tree that was never loaded and a key missing on the way down.
    if (!item) return nullptr;
    item = cJSON_GetObjectItem(item, k);
  }
  return item;
}

}  // namespace

void zqCreateJSON(ZQ_context* zq) {
  // Frees a document left from an earlier solve, which would leak if the pointer were just
  // overwritten.
  zqDiscardJSON(zq);
  zq->drv.json_root = cJSON_CreateObject();
}

void zqDiscardJSON(ZQ_context* zq) {
  cJSON_Delete(root(zq));
  zq->drv.json_root = nullptr;
}

void zqWriteJSON(ZQ_context* zq) {
  cJSON* doc = root(zq);
  if (!doc) return;
  if (!zq->mip.is_mip) addContinuousObjects(zq, doc);
  const char* name = zq->opt.out_jsonname ? zq->opt.out_jsonname : "zoquel_solve.json";
  // The text is a separate allocation of cJSON, released with cJSON_free to match its allocator.
  // If printing fails, no file is written, but the document is still deleted below.
  char* text = cJSON_Print(doc);
  if (text) {
    if (FILE* f = std::fopen(name, "w")) {
      std::fputs(text, f);
      std::fclose(f);
    }
    cJSON_free(text);
  }
  zqDiscardJSON(zq);
}

void zqLoadDebugOptions(ZQ_context* zq) {
  zqFreeDebugOptions(zq);
  const char* name = zq->opt.debugoptionsname;
  // Without a file name the tree stays null and the getters return their defaults.
  if (!name) return;
  std::string text;
  if (FILE* f = std::fopen(name, "r")) {
    // fread adds no terminator, so each chunk is appended with its length.
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    // The part read before the error is still parsed.
    if (std::ferror(f)) std::fprintf(stderr, "Error reading file");
    std::fclose(f);
  }
  // Text that does not parse gives null; an empty object takes its place, so lookups of a key miss
  // and give the defaults.
  cJSON* tree = cJSON_Parse(text.c_str());
  zq->drv.debug_options = tree ? tree : cJSON_CreateObject();
}

void zqFreeDebugOptions(ZQ_context* zq) {
  cJSON_Delete(static_cast<cJSON*>(zq->drv.debug_options));
  zq->drv.debug_options = nullptr;
}

void* getJsonSection1(const ZQ_context* zq, const char* k1) {
  // The node still belongs to the tree: the caller must not delete it, and it dies with
  // zqFreeDebugOptions or the next load.
  return const_cast<cJSON*>(lookup(zq, k1, nullptr, nullptr));
}
void* getJsonSection2(const ZQ_context* zq, const char* k1, const char* k2) {
  return const_cast<cJSON*>(lookup(zq, k1, k2, nullptr));
}
void* getJsonSection3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3) {
  return const_cast<cJSON*>(lookup(zq, k1, k2, k3));
}

int getDebugOptionIntValue1(const ZQ_context* zq, const char* k1, int def) {
  return getDebugOptionIntValue3(zq, k1, nullptr, nullptr, def);
}
int getDebugOptionIntValue2(const ZQ_context* zq, const char* k1, const char* k2, int def) {
  return getDebugOptionIntValue3(zq, k1, k2, nullptr, def);
}
int getDebugOptionIntValue3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3, int def) {
  const cJSON* it = lookup(zq, k1, k2, k3);
  // A found item wins over the default: with {"a":{"b":3}}, keys a, b give 3 and keys a, c give
  // def. A fraction is cut, so 2.7 reads as 2.
  return it ? it->valueint : def;
}
double getDebugOptionDoubleValue1(const ZQ_context* zq, const char* k1, double def) {
  return getDebugOptionDoubleValue3(zq, k1, nullptr, nullptr, def);
}
double getDebugOptionDoubleValue2(const ZQ_context* zq, const char* k1, const char* k2, double def) {
  return getDebugOptionDoubleValue3(zq, k1, k2, nullptr, def);
}
double getDebugOptionDoubleValue3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3, double def) {
  const cJSON* it = lookup(zq, k1, k2, k3);
  return it ? it->valuedouble : def;
}
const char* getDebugOptionStringValue1(const ZQ_context* zq, const char* k1, const char* def) {
  return getDebugOptionStringValue3(zq, k1, nullptr, nullptr, def);
}
const char* getDebugOptionStringValue2(const ZQ_context* zq, const char* k1, const char* k2, const char* def) {
  return getDebugOptionStringValue3(zq, k1, k2, nullptr, def);
}
const char* getDebugOptionStringValue3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3,
                                       const char* def) {
  const cJSON* it = lookup(zq, k1, k2, k3);
  // The string is owned by the tree and is valid only until the tree is freed or reloaded.
  return it ? it->valuestring : def;
}
