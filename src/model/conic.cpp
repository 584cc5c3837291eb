// L2-norm records and the pass that adds their values to the constraints.
#include "model/conic.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "model/model.h"
#include "model/model_arrays.h"
#include "runtime/alloc.h"

// n_coords and nnz only size the arrays here; the record's own counts are left for the caller to
// set once the entries are filled in.
ZqConic* ZQCONICconstruct(ZQ_context* zq, ZqModel* model, int n_coords, int64_t nnz) {
  void* p = nullptr;
  zql_malloc(zq, &p, sizeof(ZqConic));
  auto* rec = static_cast<ZqConic*>(p);
  rec->zq = zq;
  rec->model = model;
  // Set explicitly because 0 is a valid constraint index.
  rec->con = -1;
  // At least one element is requested, so an empty A still asks for real arrays.
  const int64_t entries = std::max<int64_t>(nnz, 1);
  zql_malloc_int(zq, &rec->coords, entries);
  zql_malloc_int(zq, &rec->vars, entries);
  zql_malloc_double(zq, &rec->coefs, entries);
  zql_malloc_double(zq, &rec->constants, std::max(n_coords, 1));
  return rec;
}

void ZQCONICdestruct(ZqConic* rec) {
  if (!rec) return;
  zql_free_int(&rec->coords);
  zql_free_int(&rec->vars);
  zql_free_double(&rec->coefs);
  zql_free_double(&rec->constants);
  void* p = rec;
  zql_free(&p);
}

void ZQCONICcopy(ZQ_context* zq, const ZqConic* src, ZqConic* dst) {
  if (!src || !dst) return;
  // zq and model are not copied: dst stays tied to its own context and model.
  dst->n_coords = src->n_coords;
  dst->nnz = src->nnz;
  dst->con = src->con;
  zqModelCopy(zq, &dst->coords, src->coords, src->nnz);
  zqModelCopy(zq, &dst->vars, src->vars, src->nnz);
  zqModelCopy(zq, &dst->coefs, src->coefs, src->nnz);
  zqModelCopy(zq, &dst->constants, src->constants, src->n_coords);
}

void ZQCONICevalFC(ZQ_context* zq, const double* x, double*, double* c) {
  const ZqModel* model = zq ? zq->model : nullptr;
  if (!model || model->n_conic == 0 || !c) return;
  int width = 1;
  // One scratch array, sized for the record with the most coordinates, serves them all.
  for (int r = 0; r < model->n_conic; ++r) width = std::max(width, model->conics[r]->n_coords);
  double* w = nullptr;
  zql_malloc_double(zq, &w, width);
  for (int r = 0; r < model->n_conic; ++r) {
    const ZqConic* rec = model->conics[r];
    // A record whose definition failed keeps constraint -1 and no counts.
    if (rec->con < 0) continue;
    const int nc = rec->n_coords;
    if (rec->constants) {
      // Starting from b also overwrites what the previous record left in w.
      std::copy(rec->constants, rec->constants + nc, w);
    } else {
      std::fill(w, w + nc, 0.0);
    }
    // Entries may come in any order, and repeated coordinate and variable pairs add up.
    for (int64_t k = 0; k < rec->nnz; ++k) w[rec->coords[k]] += rec->coefs[k] * x[rec->vars[k]];
    double ss = 0.0;
    for (int i = 0; i < nc; ++i) ss += w[i] * w[i];
    // Coordinates 3 and 4 give ss = 25 and add 5 to the constraint.
    c[rec->con] += std::sqrt(ss);
  }
  zql_free_double(&w);
}
