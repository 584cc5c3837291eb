// Multistart clustering and its logistic models.
#include "solve/ms_cluster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "eval/measures.h"
#include "eval/sub_links.h"
#include "runtime/numeric.h"
#include "solve/ms_repository.h"
#include "zoquel.h"

namespace {

// Decides whether a multistart run should skip a start point, because it lies near known points or
// a logistic model predicts a known solution, and when the run may stop. Storing a start point
// returns a slot in a ring; the final result of that slot is later grouped with others of equal
// objective under a solution id. The ids label the training data, one model per solution, and the
// counts of solutions feed the termination rule. ZqMsCluster holds all this state and is changed
// without a lock here, so threads sharing it must serialise the calls.
double feasErr(ZQ_context* zq, int n, const double* x, const double* c) {
  // Without constraint values only the variable bounds can be measured.
  const int m = c ? zq->app_m : 0;
  return getFeaserr(zq, n, m, x, zq->app_xLoBnds, zq->app_xUpBnds, c, zq->con_lo_bnds, zq->con_up_bnds, nullptr,
                    nullptr);
}

double dist(const double* a, const double* b, int n) {
  // A missing point gives distance 0; for a null app_x the first radius then falls to its lower
  // limit.
  if (!a || !b) return 0.0;
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(s);
}

// Features of a point: x_1..x_p, their squares, e, f.
void features(const ZqMsCluster* r, const double* x, double e, double f, double* out) {
  // For p = 3 a row has 8 entries: 0 to 2 the values, 3 to 5 the squares, 6 the error, 7 the
  // objective. The squares let a linear score describe curved regions.
  for (int j = 0; j < r->p; ++j) {
    out[j] = x[j];
    out[r->p + j] = x[j] * x[j];
  }
  out[2 * r->p] = e;
  out[2 * r->p + 1] = f;
}

double logistic(const double* w, const double* row, int dim) {
  double s = 0.0;
  for (int j = 0; j < dim; ++j) s += w[j] * row[j];
  // Maps the score into 0 to 1: a score of 0 gives 0.5 and one of about 1.386 gives 0.8.
  return 1.0 / (1.0 + std::exp(-s));
}

}  // namespace

ZqMsCluster* MSCluster_construct(ZQ_context* zq, ZqMsRepository* rep) {
  auto* r = static_cast<ZqMsCluster*>(std::calloc(1, sizeof(ZqMsCluster)));
  if (!r) return nullptr;
  const ZqOptions& o = zq->opt;
  const bool learning = o.ms_initpt_cluster == 2 || o.ms_initpt_cluster == 3;
  // A tenth of the solves, held between 3 and 10: 20 solves give 3, 50 give 5, 200 give 10.
  r->period = std::min(10, std::max(3, o.ms_maxsolves / 10));
  r->capacity = o.ms_maxsolves > 0 ? o.ms_maxsolves : 100;
  // The termination rule reads the stored results, so ms_terminate 4 needs the storage even with
  // clustering off.
  r->storage_on = o.ms_initpt_cluster > 0 || o.ms_terminate == 4 ? 1 : 0;
  r->model_limit = learning ? std::min(o.ms_maxsolves, 50) : 0;
  r->min_class = learning ? 10 : 0;
  r->retrain_period = learning ? 10 : 32767;
  r->prob_threshold = 0.8;
  r->n = rep ? rep->n : zq->app_n;
  // Capped at n because features reads the first p entries of vectors that hold n.
  r->p = std::min(zq->pre_n > 0 ? zq->pre_n : r->n, r->n);
  // DBL_MAX marks a radius not yet set; the test against the first saved point replaces it.
  r->radius = DBL_MAX;
  r->rep = rep;
  if (r->storage_on) {
    const size_t K = static_cast<size_t>(r->capacity);
    r->start_x = static_cast<double**>(std::calloc(K, sizeof(double*)));
    r->start_obj = static_cast<double*>(std::calloc(K, sizeof(double)));
    r->start_feas = static_cast<double*>(std::calloc(K, sizeof(double)));
    r->final_obj = static_cast<double*>(std::calloc(K, sizeof(double)));
    r->final_feas = static_cast<double*>(std::calloc(K, sizeof(double)));
    r->weight = static_cast<double*>(std::calloc(K, sizeof(double)));
    r->cluster_id = static_cast<int*>(std::calloc(K, sizeof(int)));
    // -1 marks a slot without a result; real ids start at 1.
    if (r->cluster_id) std::fill(r->cluster_id, r->cluster_id + K, -1);
  }
  if (r->model_limit > 0) {
    r->model = static_cast<ZqMsRegressionModel*>(std::calloc(static_cast<size_t>(r->model_limit),
                                                             sizeof(ZqMsRegressionModel)));
  }
  if ((r->storage_on && (!r->start_x || !r->start_obj || !r->start_feas || !r->final_obj || !r->final_feas ||
                         !r->weight || !r->cluster_id)) ||
      (r->model_limit > 0 && !r->model)) {
    // The zeroed struct lets the destructor handle a partial set of arrays. It also nulls r, so
    // the caller gets null.
    MSCluster_destruct(&r);
  }
  return r;
}

void MSCluster_destruct(ZqMsCluster** place) {
  ZqMsCluster* r = place ? *place : nullptr;
  if (!r) return;
  for (int k = 0; r->start_x && k < r->capacity; ++k) std::free(r->start_x[k]);
  for (int k = 0; r->model && k < r->model_limit; ++k) {
    std::free(r->model[k].w);
    std::free(r->model[k].scale);
  }
  std::free(r->start_x);
  std::free(r->start_obj);
  std::free(r->start_feas);
  std::free(r->final_obj);
  std::free(r->final_feas);
  std::free(r->weight);
  std::free(r->cluster_id);
  std::free(r->model);
  std::free(r);
  *place = nullptr;
}

int MSCluster_storeStartingPointInfo(ZQ_context* zq, ZqMsCluster* r, const double* x, const double* c,
                                     double obj) {
  if (!r || r->capacity == 0) return -1;
  // The ring overwrites its oldest entry when full: with capacity 100, the start with index 100
  // lands in slot 0 again. The caller must keep the slot to file the final result.
  const int slot = r->start_count % r->capacity;
  if (r->storage_on) {
    // Allocated on first use and kept when the ring comes round again.
    if (!r->start_x[slot]) r->start_x[slot] = static_cast<double*>(std::calloc(std::max(r->n, 1), sizeof(double)));
    if (r->start_x[slot]) std::memcpy(r->start_x[slot], x, sizeof(double) * static_cast<size_t>(r->n));
    r->start_feas[slot] = feasErr(zq, r->n, x, c);
    r->start_obj[slot] = obj;
  }
  // Counts even without storage, since slots are numbered from it.
  ++r->start_count;
  return slot;
}

void MSCluster_storeFinalPointInfo(ZQ_context* zq, ZqMsCluster* r, int slot, const double*, double obj,
                                   double absFeas) {
  if (!r || !r->storage_on || slot < 0 || slot >= r->capacity) return;
  r->final_obj[slot] = obj;
  r->final_feas[slot] = absFeas;
  r->weight[slot] = 1.0;
  // A reused slot forgets its earlier result: matching it against itself
  // would count the new result twice and keep the old solution's id.
  r->cluster_id[slot] = -1;
  const double tol = std::max(1e-4, zq->opt.ms_savetol);
  bool matched = false;
  // The weight of a slot becomes the size of its group: two earlier results near 5 have weight 2
  // each, and a third raises them to 3 and itself gets 1 + 2 = 3. Slots with a negative id hold no
  // result and are skipped.
  for (int j = 0; j < r->capacity; ++j) {
    if (j == slot || r->cluster_id[j] < 0) continue;
    if (!equalFloatsLarge(r->final_obj[j], obj, tol)) continue;
    matched = true;
    r->weight[j] += 1.0;
    r->weight[slot] += 1.0;
    // The first match gives the id; later matches only add weight.
    if (r->cluster_id[slot] < 0) r->cluster_id[slot] = r->cluster_id[j];
  }
  ++r->final_count;
  if (!matched) r->cluster_id[slot] = ++r->distinct;
  // Counted afresh each time, since a match also changes the weight of older slots. Unused slots
  // have weight 0 and do not count.
  int singles = 0;
  for (int j = 0; j < r->capacity; ++j) {
    if (r->weight[j] == 1.0 && r->final_feas[j] < zq->opt.feastol * std::max(1.0, r->start_feas[j])) ++singles;
  }
  r->singletons = singles;
}

int MSCluster_isPointClustered(ZQ_context* zq, ZqMsCluster* r, const double* x, const double* c, double obj) {
  if (!r) return 0;
  ++r->tests;
  r->saved_points = r->rep ? r->rep->count : 0;
  // With no saved point there is nothing to compare with and no radius to set.
  if (r->saved_points == 0) return 0;
  const ZqOptions& o = zq->opt;
  const int n = r->n;
  bool rejected = false;
  if (o.ms_initpt_cluster == 1 || o.ms_initpt_cluster == 3) {
    if (r->saved_points == 1 && r->radius == DBL_MAX) {
      // Starts from the distance between the initial point and the first saved one, but at least
      // 0.1 * sqrt(p), which is 1 for p = 100.
      r->radius = std::max(dist(zq->app_x, r->rep->points[0], n), 0.1 * std::sqrt(static_cast<double>(r->p)));
    } else if (r->tests % r->period == 0) {
      // Adjusts the radius to the rejections of the last window. With a period of 10, 3 or more
      // halve it, 1 or 2 shrink it by a tenth, and none may double it.
      const int k = r->window_rejections;
      if (k > 0.25 * r->period) {
        r->radius *= 0.5;
      } else if (k > 0) {
        r->radius *= 0.9;
      } else if (r->saved_points <= 5 * r->period && r->radius != DBL_MAX) {
        // Growth ends once more than 5 * period points are saved; DBL_MAX is left alone because
        // doubling it would overflow to infinity.
        r->radius *= 2.0;
      }
      r->window_rejections = 0;
    }
    auto near = [&](const double* s, double fs, double es) {
      if (dist(s, x, n) > r->radius) return false;
      // Without an objective or constraint values, distance alone decides.
      if (obj == DBL_MAX || !c) return true;
      const double e = feasErr(zq, n, x, c);
      // Despite its name this is true when the new objective is worse than the stored one.
      // Rejection also needs a larger error, or both errors within feastolabs, so a nearby point
      // that improves on either count can still be tried.
      const bool better = zq->obj_goal == 0 ? obj > fs : zq->obj_goal == 1 ? obj < fs : false;
      return better && (e > es || (e <= o.feastolabs && es <= o.feastolabs));
    };
    for (int j = 0; !rejected && j < r->saved_points; ++j) {
      rejected = near(r->rep->points[j], r->rep->obj[j], r->rep->abs_feas[j]);
    }
    // Start points are compared only while the window has fewer than period - 1 rejections, which
    // keeps this weaker test from blocking every start. Saved points above have no such cap.
    if (!rejected && r->window_rejections < r->period - 1 && r->start_count > 1 && r->storage_on) {
      // Before the ring is full, only the first start_count slots are filled.
      const int lim = std::min(r->start_count, r->capacity);
      for (int j = 0; !rejected && j < lim; ++j) rejected = near(r->start_x[j], r->start_obj[j], r->start_feas[j]);
    }
    if (rejected) {
      ++r->window_rejections;
      return 1;
    }
  }
  // The error and objective are features of the model, so both must be known.
  if ((o.ms_initpt_cluster == 2 || o.ms_initpt_cluster == 3) && r->models > 0 && c && obj != DBL_MAX) {
    const int D = 2 * r->p + 2;
    std::vector<double> row(static_cast<size_t>(D));
    features(r, x, feasErr(zq, n, x, c), obj, row.data());
    // A training round gives its models one common scale, so that of the first serves for all.
    for (int j = 0; j < D; ++j) row[static_cast<size_t>(j)] /= r->model[0].scale[j];
    for (int k = 0; k < r->models; ++k) {
      const double q = logistic(r->model[k].w, row.data(), D);
      // Drawn for every model, whatever q is. With q = 0.9 a draw of 0.5 rejects the point and
      // 0.95 lets it pass, so even likely repeats are sometimes tried.
      const double u = genRanNum(&zq->rand_state);
      if (q > r->prob_threshold && u < q) rejected = true;
    }
  }
  return rejected ? 1 : 0;
}

int callbackEvalF(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* d = static_cast<ZqMsTrainingData*>(user);
  const double* w = req->x;
  double loss = 0.0;
  for (int s = 0; s < d->samples; ++s) {
    const double q = logistic(w, d->features + static_cast<size_t>(s) * d->dim, d->dim);
    d->prob[s] = q;
    // Cross-entropy: for label 1, q = 0.9 costs about 0.105 and q = 0.1 about 2.303.
    loss += d->labels[s] > 0.5 ? -std::log(q) : -std::log(1.0 - q);
  }
  // The squared-weight term keeps the weights finite even when the two classes can be split
  // perfectly.
  double ww = 0.0;
  for (int j = 0; j < d->dim; ++j) ww += w[j] * w[j];
  *res->obj = 0.5 * d->lambda * ww + loss;
  return 0;
}

int callbackEvalG(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* d = static_cast<ZqMsTrainingData*>(user);
  const double* w = req->x;
  // Assigns rather than adds, which clears old contents before the samples are summed.
  for (int j = 0; j < d->dim; ++j) res->objGrad[j] = d->lambda * w[j];
  for (int s = 0; s < d->samples; ++s) {
    const double* row = d->features + static_cast<size_t>(s) * d->dim;
    const double q = logistic(w, row, d->dim);
    d->prob[s] = q;
    // The derivative of the loss reduces to (q - label) * row: q = 0.9 with label 1 adds -0.1 *
    // row. It must stay in step with the loss in callbackEvalF.
    for (int j = 0; j < d->dim; ++j) res->objGrad[j] += (q - d->labels[s]) * row[j];
  }
  return 0;
}

namespace {

// Solves one training problem; the return code, the weights in w.
int trainModel(ZQ_context* zq, ZqMsTrainingData* data, double* w) {
  auto* link = static_cast<ZqNestedLink*>(std::calloc(1, sizeof(ZqNestedLink)));
  if (!link) return ZQ_RC_OUT_OF_MEMORY;
  link->parent = zq;
  link->outmode = zq->opt.outmode;
  ZQ_context* sub = zq->routines.new_subproblem(zq, MSTrainingPuts, link, link, kZqKindTraining);
  if (!sub) {
    std::free(link);
    return ZQ_RC_INTERNAL_ERROR;
  }
  // Each step runs only if those before it succeeded; the first failure skips the solve and ends
  // as a callback error.
  int rc = ZQ_add_vars(sub, data->dim, nullptr);
  ZQ_cb* cb = nullptr;
  if (rc == 0) rc = ZQ_add_eval_callback(sub, 1, 0, nullptr, callbackEvalF, &cb);
  if (rc == 0) rc = ZQ_set_cb_user_params(sub, cb, data);
  if (rc == 0) rc = ZQ_set_cb_grad(sub, cb, -1, nullptr, 0, nullptr, nullptr, callbackEvalG);
  if (rc == 0) {
    ZQ_set_obj_goal(sub, 0);
    ZQ_set_int_param_by_name(sub, "hessopt", 6);
    ZQ_set_int_param_by_name(sub, "maxit", 500);
    ZQ_set_int_param_by_name(sub, "outlev", 4);
    ZQ_set_double_param_by_name(sub, "maxtime_real", zq->opt.maxtime_real);
    rc = ZQ_solve(sub);
    // Read whatever the solve returned; the caller judges the weights by the return code.
    ZQ_get_var_primal_values_all(sub, w);
  } else {
    rc = ZQ_RC_CALLBACK_ERR;
  }
  // The sub-context refers to the link, so it is freed first.
  ZQ_free(&sub);
  std::free(link);
  return rc;
}

}  // namespace

void MSCluster_updateRegressionModels(ZQ_context* zq, ZqMsCluster* r) {
  if (!r || !r->storage_on || r->model_limit == 0) return;
  const int lim = std::min(r->final_count, r->capacity);
  std::vector<int> samples;
  for (int s = 0; s < lim; ++s) {
    // Only starts whose solve has been filed carry a label to learn from.
    if (r->cluster_id[s] > 0) samples.push_back(s);
  }
  // Indexed by id, which runs from 1 to distinct, so entry 0 stays unused.
  std::vector<int> members(static_cast<size_t>(r->distinct + 1), 0);
  for (int s : samples) ++members[static_cast<size_t>(r->cluster_id[s])];
  const int N = static_cast<int>(samples.size());
  const int D = 2 * r->p + 2;
  std::vector<double> X(static_cast<size_t>(N) * D), scale(static_cast<size_t>(D), 1.0);
  for (int k = 0; k < N; ++k) {
    const int s = samples[static_cast<size_t>(k)];
    // A start whose vector was not stored keeps a row of zeros.
    if (!r->start_x[s]) continue;
    features(r, r->start_x[s], r->start_feas[s], r->start_obj[s], &X[static_cast<size_t>(k) * D]);
  }
  for (int j = 0; j < D; ++j) {
    double mx = 0.0;
    for (int k = 0; k < N; ++k) mx = std::max(mx, std::fabs(X[static_cast<size_t>(k) * D + j]));
    // Only columns exceeding 1 in size are scaled: a maximum of 250 divides the column by 250,
    // while one of 0.4 leaves it as it is.
    if (mx > 1.0) {
      scale[static_cast<size_t>(j)] = mx;
      for (int k = 0; k < N; ++k) X[static_cast<size_t>(k) * D + j] /= mx;
    }
  }
  std::vector<double> y(static_cast<size_t>(N)), prob(static_cast<size_t>(N));
  int models = 0;
  bool any = false;
  for (int id = 1; id <= r->distinct && models < r->model_limit; ++id) {
    const int in = members[static_cast<size_t>(id)];
    // Each model separates one solution from all others and needs min_class samples on both sides.
    // With N = 25 and a minimum of 10, a group of 8 is skipped, while one of 12 leaves 13 and is
    // trained.
    if (in < r->min_class || N - in < r->min_class) continue;
    any = true;
    ZqMsRegressionModel& mod = r->model[models];
    mod.dim = D;
    mod.label = id;
    // Arrays of an earlier round are reused.
    if (!mod.w) mod.w = static_cast<double*>(std::calloc(static_cast<size_t>(D), sizeof(double)));
    if (!mod.scale) mod.scale = static_cast<double*>(std::calloc(static_cast<size_t>(D), sizeof(double)));
    if (!mod.w || !mod.scale) break;
    std::copy(scale.begin(), scale.end(), mod.scale);
    for (int k = 0; k < N; ++k) y[static_cast<size_t>(k)] = r->cluster_id[samples[static_cast<size_t>(k)]] == id ? 1.0 : 0.0;
    ZqMsTrainingData data{D, N, 0.1, X.data(), y.data(), prob.data()};
    std::vector<double> w(static_cast<size_t>(D), 0.0);
    const int rc = trainModel(zq, &data, w.data());
    // With meta_stop set the same code does not end the loop; the model is then dropped by the
    // test on rc below.
    if (rc == ZQ_RC_INTERNAL_ERROR && !zqMetaFlag(&zq->meta_stop)) {
      // The training context could not be made: keep what was trained.
      break;
    }
    std::copy(w.begin(), w.end(), mod.w);
    // A failed model does not advance the count, so the next solution overwrites its place.
    if (rc > -500) ++models;
  }
  // If no solution had enough samples, the models of the earlier round stay in use.
  if (any) r->models = models;
}

bool MSCluster_checkTerminationRule(ZQ_context* zq, ZqMsCluster* r, int k, double threshold) {
  // k must be at least 2, which also rules out a division by zero.
  if (!r || k <= 1 || !r->storage_on) return false;
  int u = 0;
  const int lim = std::min(r->final_count, r->capacity);
  for (int s = 0; s < lim; ++s) {
    // Counts results still infeasible, with the tolerance scaled by the start error: feastol 1e-6
    // and a start error of 50 allow 5e-5.
    if (r->final_feas[s] > zq->opt.feastol * std::max(1.0, r->start_feas[s])) ++u;
  }
  // A solution found only once counts in both singletons and distinct. With 3 singletons, 5
  // distinct, 2 infeasible and k = 100 the ratio is 0.10, so a threshold of 0.1 or more stops the
  // run.
  return static_cast<double>(r->singletons + r->distinct + u) / k <= threshold;
}
