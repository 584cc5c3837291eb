// Temporary stand-ins for routines of the evaluation layer, which is built on
// another branch. Each definition goes when the real one lands on main.
#include "solve/pending_links.h"

#include <algorithm>
#include <cstring>

#include "core/context.h"

int callbackForFC(ZQ_context*, int, const double*, const double*, double*, double*, double*, double*, double*,
                  double*, void*) {
  return 0;
}

int callbackEvalFCGAatX0(ZQ_context*, int* requestCode, int) {
  if (requestCode) *requestCode = 2;
  return 0;
}

double getFeaserr(ZQ_context*, int n, int m, const double* x, const double* xLo, const double* xUp, const double* c,
                  const double* cLo, const double* cUp, double* varPart, double* conPart) {
  double v = 0.0, w = 0.0;
  for (int j = 0; j < n; ++j) v = std::max({v, xLo[j] - x[j], x[j] - xUp[j]});
  for (int i = 0; c && i < m; ++i) w = std::max({w, cLo[i] - c[i], c[i] - cUp[i]});
  if (varPart) *varPart = v;
  if (conPart) *conPart = w;
  return std::max(v, w);
}

int isFeasible(ZQ_context*, int, int, const double*, const double*, const double*, double feasError, double feasTol,
               const double*, const double*, const double*) {
  return feasError <= feasTol ? 1 : 0;
}

void storeBestSolution(ZQ_context* zq, const double* x, const double*, const double*, const double*, const double*,
                       double feasError, double optError, double obj) {
  if (zq->best_x && x && x != zq->best_x) std::memcpy(zq->best_x, x, sizeof(double) * size_t(zq->app_n));
  zq->best_feas_error = feasError;
  zq->best_opt_error = optError;
  zq->best_obj = obj;
}

void restoreBestSolution(ZQ_context* zq, double* feasError, double* optError, double* obj, double* x, double*,
                         double*, double*, double*) {
  if (zq->best_x && x && x != zq->best_x) std::memcpy(x, zq->best_x, sizeof(double) * size_t(zq->app_n));
  if (feasError) *feasError = zq->best_feas_error;
  if (optError) *optError = zq->best_opt_error;
  if (obj) *obj = zq->best_obj;
}

int checkDerivsByCallback(ZQ_context*, const double*, const double*, int, void*, double, double) { return 0; }

int estimateNoiseLevel(ZQ_context*, const double*, int* evals) {
  if (evals) *evals = 0;
  return 1;
}

int mpecCheckBounds(ZQ_context*, double*) { return 1; }

void scaleX(ZQ_context*, int, const double*, const double*, double*) {}
void unscaleX(ZQ_context*, int, const double*, const double*, double*) {}
const double* zqVarScaleFactors(const ZQ_context*) { return nullptr; }
const double* zqVarScaleCentres(const ZQ_context*) { return nullptr; }
