// The model facts that the option dependency checks read: the number of
// L2-norm constraints and the two derivative facts over the evaluation
// callbacks, from the model record of the current interface.
#include "model/model_facts.h"

#include "core/context.h"
#include "model/model.h"

bool zqModelFacts(const ZQ_context* zq, ZqModelFacts* facts) {
  if (!zq || !zq->model) return false;
  facts->num_conic = zq->model->n_conic;
  facts->has_exact_grad = zq->model->exact_grad;
  facts->uses_central_diff = (zq->model->findiff_set & 2) ? 1 : 0;
  return true;
}
