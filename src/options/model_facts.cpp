// The model facts that the option dependency checks read: the number of
// L2-norm constraints and the two derivative facts that ZQ_solve records over
// the evaluation callbacks. They come from the model record of the current
// interface; a context without one (older interface) reports 0.
#include <atomic>

#include "api/context.h"
#include "api/model.h"
#include "options/option_checks.h"

namespace {

// The test override: the context it applies to and its facts. Set and cleared
// by tests only, before the checks run; the checks just read it.
std::atomic<const ZQ_context*> g_override_ctx{nullptr};
ZqModelFacts g_override_facts{};

const ZqModelFacts* overrideFor(const ZQ_context* zq) {
  return zq && g_override_ctx.load(std::memory_order_acquire) == zq ? &g_override_facts : nullptr;
}

}  // namespace

int zqModelNumConic(const ZQ_context* zq) {
  if (const ZqModelFacts* f = overrideFor(zq)) return f->num_conic;
  if (!zq || !zq->model) return 0;
  return zq->model->n_conic;
}

int zqModelHasExactGrad(const ZQ_context* zq) {
  if (const ZqModelFacts* f = overrideFor(zq)) return f->has_exact_grad;
  if (!zq || !zq->model) return 0;
  return zq->model->exact_grad;
}

int zqModelUsesCentralDiff(const ZQ_context* zq) {
  if (const ZqModelFacts* f = overrideFor(zq)) return f->uses_central_diff;
  if (!zq || !zq->model) return 0;
  return (zq->model->findiff_set & 2) ? 1 : 0;
}

bool zqModelFactsAvailable(const ZQ_context* zq) { return overrideFor(zq) || (zq && zq->model); }

void zqModelFactsOverrideForTest(const ZQ_context* zq, const ZqModelFacts* facts) {
  if (!facts) {
    g_override_ctx.store(nullptr, std::memory_order_release);
    return;
  }
  g_override_ctx.store(nullptr, std::memory_order_release);
  g_override_facts = *facts;
  g_override_ctx.store(zq, std::memory_order_release);
}
