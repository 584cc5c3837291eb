// Callback records and the evaluation passes: what each request carries,
// where the routines' buffers are added, how their results fold, messages
// for missing routines, parallel passes, and the record copy.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "model/model_fixture.h"

namespace {

// A host routine driven by its user parameters: it records what it was
// given, fills every buffer it received from the matching vector and
// returns rc.
struct FakeHost {
  // Handed back unchanged by fakeRoutine, so a test picks the result code the pass has to fold.
  int rc = 0;
  // When false, the routine leaves the objective cell as the pass prepared it, even if one was
  // supplied.
  bool writeObj = true;
  double obj = 0.0;
  // An empty vector writes nothing. A filled one must be no longer than the buffer the callback's
  // pattern provides, since fill does no length check.
  std::vector<double> c, objGrad, jac, hess, hessVector, rsd, rsdJac;
  int calls = 0;
  // Shallow copies from the latest call. Pointers to the caller's own arrays can be compared
  // afterwards, but the result buffers belong to the pass, so tests compare those with null and
  // never read them.
  ZQ_eval_request seen{};
  ZQ_eval_result given{};
};

// Copies v.size() entries; the buffer's own length is unknown here, so a vector that is too long
// writes past its end.
void fill(double* buf, const std::vector<double>& v) {
  if (!buf) return;
  for (size_t k = 0; k < v.size(); ++k) buf[k] = v[k];
}

// One routine serves all five slots: it never looks at the request type, and the non-null result
// pointers decide what is written. The structures are copied before any write, so they show what
// the pass supplied.
int fakeRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* f = static_cast<FakeHost*>(user);
  ++f->calls;
  f->seen = *req;
  f->given = *res;
  if (res->obj && f->writeObj) *res->obj = f->obj;
  fill(res->c, f->c);
  fill(res->objGrad, f->objGrad);
  fill(res->jac, f->jac);
  fill(res->hess, f->hess);
  fill(res->hessVector, f->hessVector);
  fill(res->rsd, f->rsd);
  fill(res->rsdJac, f->rsdJac);
  return f->rc;
}

// Installs the routine in every slot and returns the same record, so it can wrap an addCallback
// call. Only the address of host is stored, so host must stay in place while passes run.
ZQ_cb* useFake(ZQ_cb* cb, FakeHost* host) {
  cb->funcCallback = fakeRoutine;
  cb->gradCallback = fakeRoutine;
  cb->hess_callback = fakeRoutine;
  cb->rsdCallback = fakeRoutine;
  cb->rsdJacCallback = fakeRoutine;
  cb->userParams = host;
  return cb;
}

// The destination must already have room for pos.size() entries; nothing is allocated here.
void setPositions(int64_t* dst, std::vector<int64_t> pos) { std::copy(pos.begin(), pos.end(), dst); }

// The passes, by the routine they call.
enum class Pass { FC, GA, H, HV, R, RJ };

// Both Hessian passes share one routine. The strings are compared with the library's error text in
// MissingRoutineIsNamed, so they must match it letter for letter.
const char* routineName(Pass p) {
  switch (p) {
    case Pass::FC: return "funcCallback";
    case Pass::GA: return "gradCallback";
    case Pass::H:
    case Pass::HV: return "hess_callback";
    case Pass::R: return "rsdCallback";
    case Pass::RJ: return "rsdJacCallback";
  }
  // Not reached for the enumerators above, as each of them returns from the switch.
  return "";
}

// Clears just the slot that pass p uses. The others stay set, so a resulting error can come only
// from the routine this pass needs.
void clearRoutine(ZQ_cb* cb, Pass p) {
  switch (p) {
    case Pass::FC: cb->funcCallback = nullptr; break;
    case Pass::GA: cb->gradCallback = nullptr; break;
    case Pass::H:
    case Pass::HV: cb->hess_callback = nullptr; break;
    case Pass::R: cb->rsdCallback = nullptr; break;
    case Pass::RJ: cb->rsdJacCallback = nullptr; break;
  }
}

// Runs one pass on a model of 3 variables and 2 constraints, into scratch
// arrays large enough for every callback of the tests below.
int runPass(ModelHost& h, Pass p) {
  // lambda has one entry per constraint plus one per variable, here 2 + 3 = 5.
  const double x[3] = {1.0, 2.0, 3.0}, lambda[5] = {1, 1, 1, 1, 1}, v[3] = {1, 1, 1}, one = 1.0;
  // The results are thrown away; callers look only at the returned code. A test with a longer
  // pattern or higher positions needs larger arrays here.
  double obj = 0.0, c[4] = {}, g[3] = {}, jac[8] = {}, hess[8] = {}, hv[3] = {}, r[4] = {}, rj[8] = {};
  switch (p) {
    case Pass::FC: return ZQCBevalFC(h.zq, h.model, x, &obj, c, g, jac);
    case Pass::GA: return ZQCBevalGA(h.zq, h.model, x, g, jac);
    case Pass::H: return ZQCBevalH(h.zq, h.model, EVALH, x, lambda, &one, nullptr, hess, nullptr);
    case Pass::HV: return ZQCBevalH(h.zq, h.model, EVALHV, x, lambda, &one, v, nullptr, hv);
    case Pass::R: return ZQCBevalR(h.zq, h.model, x, r);
    case Pass::RJ: return ZQCBevalRJ(h.zq, h.model, x, rj);
  }
  return 0;
}

// The table-driven tests loop over this list, so a new Pass value goes untested until it is added
// here as well.
constexpr Pass kAllPasses[] = {Pass::FC, Pass::GA, Pass::H, Pass::HV, Pass::R, Pass::RJ};

// The arrays start with distinct nonzero values, so a pass that cleared its outputs first, instead
// of adding to them, would be noticed.
TEST(CallbackPasses, ModelWithoutCallbacksChangesNothing) {
  ModelHost h;
  h.addVars(2);
  h.addCons(1);
  const double x[2] = {1.0, 2.0}, lambda[3] = {1, 1, 1}, one = 1.0;
  double obj = 4.0, c[1] = {5.0}, g[2] = {6.0, 7.0}, hv[2] = {8.0, 9.0}, r[1] = {1.0};
  EXPECT_EQ(ZQCBevalFC(h.zq, h.model, x, &obj, c, g, nullptr), 0);
  EXPECT_EQ(ZQCBevalGA(h.zq, h.model, x, g, nullptr), 0);
  EXPECT_EQ(ZQCBevalH(h.zq, h.model, EVALHV, x, lambda, &one, x, nullptr, hv), 0);
  // Type 5 is not a Hessian request, yet the result is 0 because there is no callback to ask. With
  // callbacks present the same type gives -500, as HessianRequestsByType checks.
  EXPECT_EQ(ZQCBevalH(h.zq, h.model, 5, x, lambda, &one, x, nullptr, hv), 0);
  EXPECT_EQ(ZQCBevalR(h.zq, h.model, x, r), 0);
  EXPECT_EQ(ZQCBevalRJ(h.zq, h.model, x, r), 0);
  EXPECT_EQ(obj, 4.0);
  EXPECT_EQ(c[0], 5.0);
  EXPECT_EQ(g[0], 6.0);
  EXPECT_EQ(hv[1], 9.0);
  EXPECT_EQ(r[0], 1.0);
}

// kMissing stands for a callback without the routine the pass needs.
constexpr int kMissing = 1;

// The codes rank by severity, not by order of arrival: stop (-504) over fatal (-500) over
// evaluation error (-502) over success. Any other negative code turns into -500 first, so {-7,
// -504} becomes fatal against stop and yields -504. Since kMissing is 1, a positive result has to
// be tested with another value, here 7.
TEST(CallbackPasses, RoutineResultsFoldIntoOneCode) {
  struct Case {
    const char* name;
    std::vector<int> rcs;
    int expected;
  };
  const Case cases[] = {
      {"all succeed", {0, 0}, 0},
      {"positive result counts as success", {7}, 0},
      {"evaluation error alone", {0, -502}, -502},
      {"evaluation error then stop", {-502, -504}, -504},
      {"other negative is fatal", {-3}, -500},
      {"fatal over evaluation error", {-502, -500}, -500},
      {"stop over fatal", {-7, -504}, -504},
      {"missing routine is fatal", {kMissing, -502}, -500},
      {"stop over missing routine", {kMissing, -504, 0}, -504},
  };
  for (Pass p : kAllPasses) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(routineName(p)) + ": " + k.name);
      ModelHost h;
      h.addVars(3);
      h.addCons(2);
      // Sized once before the loop because each callback keeps a pointer to its element; growing
      // the vector later would leave those pointers dangling.
      std::vector<FakeHost> hosts(k.rcs.size());
      for (size_t i = 0; i < k.rcs.size(); ++i) {
        ZQ_cb* cb = useFake(h.addCallback(1, {0}, {0}, {{0, 1}}, {{0, 0}}), &hosts[i]);
        // Exact derivatives, so the gradient and residual Jacobian passes call the routine instead
        // of skipping the callback.
        cb->gradopt = 1;
        hosts[i].rc = k.rcs[i];
        if (k.rcs[i] == kMissing) clearRoutine(cb, p);
      }
      EXPECT_EQ(runPass(h, p), k.expected);
      // Every callback with its routine is called, whatever came before.
      for (size_t i = 0; i < k.rcs.size(); ++i) {
        // A pass that stopped at the first bad code would leave later hosts at 0 calls, for
        // instance the second one in {-502, -504}.
        EXPECT_EQ(hosts[i].calls, k.rcs[i] == kMissing ? 0 : 1) << i;
      }
    }
  }
}

TEST(CallbackPasses, MissingRoutineIsNamed) {
  for (Pass p : kAllPasses) {
    SCOPED_TRACE(routineName(p));
    ModelHost h;
    // Raises the output level so that the message is printed and can be captured.
    h.zq->opt.outlev = 1;
    h.addVars(3);
    h.addCons(2);
    // No useFake here, so the record keeps the state addCallback gives it, without the routine the
    // pass needs.
    ZQ_cb* cb = h.addCallback(1, {0}, {0}, {}, {});
    cb->gradopt = 1;
    testing::internal::CaptureStdout();
    const int rc = runPass(h, p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, -500);
    // Compares the whole captured output, so a repeated message or an extra line fails too.
    EXPECT_EQ(out, std::string("ERROR: User routine for ") + routineName(p) + " undefined.\n");
  }
}

// Two callbacks: the first covers the objective and constraints {2, 0};
// the second only constraint 1 and writes an objective that must be ignored.
TEST(CallbackPasses, ValuesAreAddedByConstraintList) {
  // Buffer entry k belongs to constraint indexCons[k], and results are added to what the caller
  // passed in. For the first callback, c[2] = 10 + 1 and c[0] = 10 + 2; the second gives c[1] = 10
  // + 3. The objective is 1 + 5, without the second callback's 100.
  ModelHost h;
  h.addVars(2);
  h.addCons(3);
  FakeHost a, b;
  a.obj = 5.0;
  a.c = {1.0, 2.0};
  b.obj = 100.0;
  b.c = {3.0};
  useFake(h.addCallback(1, {2, 0}, {}, {}, {}), &a);
  useFake(h.addCallback(0, {1}, {}, {}, {}), &b);

  const double x[2] = {0.5, 0.25};
  double obj = 1.0, c[3] = {10.0, 10.0, 10.0};
  ASSERT_EQ(ZQCBevalFC(h.zq, h.model, x, &obj, c, nullptr, nullptr), 0);
  EXPECT_EQ(obj, 6.0);
  EXPECT_EQ(c[0], 12.0);
  EXPECT_EQ(c[1], 13.0);
  EXPECT_EQ(c[2], 11.0);
  // The request of a value pass carries the point only; the result only
  // the value buffers.
  EXPECT_EQ(a.seen.type, EVALFC);
  // Compares addresses: the routine gets the caller's point itself, not a copy.
  EXPECT_EQ(a.seen.x, x);
  EXPECT_EQ(a.seen.lambda, nullptr);
  EXPECT_EQ(a.seen.objFactor, nullptr);
  EXPECT_EQ(a.seen.productVector, nullptr);
  EXPECT_NE(a.given.obj, nullptr);
  EXPECT_NE(a.given.c, nullptr);
  EXPECT_EQ(a.given.objGrad, nullptr);
  EXPECT_EQ(a.given.jac, nullptr);
  EXPECT_EQ(a.given.hess, nullptr);
  EXPECT_EQ(a.given.hessVector, nullptr);
  EXPECT_EQ(a.given.rsd, nullptr);
  EXPECT_EQ(a.given.rsdJac, nullptr);

  // One callback alone, as the finite-difference code uses it.
  obj = 0.0;
  double c1[3] = {};
  // The second callback does not cover the objective, so obj stays 0 although its host holds 100.
  ASSERT_EQ(ZQCBevalFC_one(h.zq, h.model->cbs[1], x, &obj, c1), 0);
  EXPECT_EQ(obj, 0.0);
  EXPECT_EQ(c1[1], 3.0);
}

// With an empty constraint list there is nothing to add to c, which keeps its 4.
TEST(CallbackPasses, ObjectiveOnlyCallbackAddsOnlyTheObjective) {
  ModelHost h;
  h.addVars(1);
  h.addCons(1);
  FakeHost a;
  a.obj = 2.5;
  useFake(h.addCallback(1, {}, {}, {}, {}), &a);
  const double x[1] = {1.0};
  double obj = 0.0, c[1] = {4.0};
  ASSERT_EQ(ZQCBevalFC(h.zq, h.model, x, &obj, c, nullptr, nullptr), 0);
  EXPECT_EQ(obj, 2.5);
  EXPECT_EQ(c[0], 4.0);
}

// A second objective callback that leaves the objective cell untouched adds
// nothing (the cell is cleared before each routine), even when it fails.
TEST(CallbackPasses, UntouchedObjectiveCellAddsNothing) {
  ModelHost h;
  h.addVars(1);
  h.addCons(1);
  FakeHost a, b;
  a.obj = 3.0;
  b.writeObj = false;
  b.rc = -502;
  useFake(h.addCallback(1, {}, {}, {}, {}), &a);
  useFake(h.addCallback(1, {}, {}, {}, {}), &b);
  const double x[1] = {1.0};
  double obj = 0.0;
  // The failure of the second callback does not undo the first one's 3. Had the cell kept its old
  // value, the objective would have become 6. The null constraint array is accepted as well.
  EXPECT_EQ(ZQCBevalFC(h.zq, h.model, x, &obj, nullptr, nullptr, nullptr), -502);
  EXPECT_EQ(obj, 3.0);
}

// With eval_fcga, callbacks with exact gradients get one combined request.
TEST(CallbackPasses, CombinedRequestForExactGradientsOnly) {
  ModelHost h;
  // Combining takes both this option and gradopt 1 on the callback; the second callback has
  // gradopt 2 and therefore gets a plain value request.
  h.zq->opt.eval_fcga = 1;
  h.addVars(3);
  h.addCons(2);
  FakeHost a, b;
  a.obj = 1.0;
  a.c = {2.0};
  a.objGrad = {3.0, 4.0};
  a.jac = {5.0, 6.0};
  b.c = {7.0};
  ZQ_cb* ca = useFake(h.addCallback(1, {0}, {2, 0}, {{0, 1}, {0, 2}}, {}), &a);
  ZQ_cb* cbB = useFake(h.addCallback(0, {1}, {}, {{1, 0}}, {}), &b);
  ca->gradopt = 1;
  cbB->gradopt = 2;
  // Buffer entry k goes to solver position jac_pos[k]: the values {5, 6} land in jac[2] and
  // jac[0]. Likewise the gradient {3, 4} goes to variables 2 and 0. Position 1 belongs to the
  // second callback and stays 0, since no derivatives were asked of it.
  setPositions(ca->jac_pos, {2, 0});
  setPositions(cbB->jac_pos, {1});

  const double x[3] = {1.0, 1.0, 1.0};
  double obj = 0.0, c[2] = {}, g[3] = {}, jac[3] = {};
  ASSERT_EQ(ZQCBevalFC(h.zq, h.model, x, &obj, c, g, jac), 0);
  EXPECT_EQ(a.seen.type, EVALFCGA);
  EXPECT_NE(a.given.objGrad, nullptr);
  EXPECT_NE(a.given.jac, nullptr);
  EXPECT_EQ(b.seen.type, EVALFC);
  EXPECT_EQ(b.given.objGrad, nullptr);
  EXPECT_EQ(b.given.jac, nullptr);
  EXPECT_EQ(obj, 1.0);
  EXPECT_EQ(c[0], 2.0);
  EXPECT_EQ(c[1], 7.0);
  const double gWant[3] = {4.0, 0.0, 3.0}, jWant[3] = {6.0, 0.0, 5.0};
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(g[j], gWant[j]) << j;
    EXPECT_EQ(jac[j], jWant[j]) << j;
  }

  // The single-callback form never combines.
  ASSERT_EQ(ZQCBevalFC_one(h.zq, ca, x, &obj, c), 0);
  EXPECT_EQ(a.seen.type, EVALFC);
  EXPECT_EQ(a.given.objGrad, nullptr);
}

// Gradients go to the objective gradient by variable and to the Jacobian by
// solver position (elements sharing a position add up); callbacks
// differentiated by the library are not called.
TEST(CallbackPasses, GradientsByPatternAndPosition) {
  FakeHost a, b, fd;
  a.objGrad = {1.0, 2.0};
  a.jac = {3.0, 4.0, 5.0};
  b.jac = {6.0};
  // These three settings have the user's routine called for gradients; 2 and 3, given to the third
  // callback below, do not.
  const int gradopts[] = {1, 4, 5};
  for (int gradopt : gradopts) {
    SCOPED_TRACE(gradopt);
    ModelHost g;
    g.addVars(3);
    g.addCons(2);
    ZQ_cb* ca = useFake(g.addCallback(1, {0, 1}, {1, 2}, {{0, 0}, {1, 0}, {0, 0}}, {}), &a);
    ZQ_cb* cb = useFake(g.addCallback(0, {1}, {}, {{1, 2}}, {}), &b);
    ZQ_cb* cf = useFake(g.addCallback(0, {1}, {}, {{1, 1}}, {}), &fd);
    ca->gradopt = gradopt;
    cb->gradopt = gradopt;
    cf->gradopt = gradopt == 1 ? 2 : 3;
    // The first and third elements share position 0, so jac[0] = 1 + 3 + 5 = 9, while jac[1] = 1 +
    // 4 and jac[2] = 1 + 6. Position 3 belongs to the callback that is not called and keeps its 1.
    setPositions(ca->jac_pos, {0, 1, 0});
    setPositions(cb->jac_pos, {2});
    setPositions(cf->jac_pos, {3});
    const double x[3] = {1.0, 2.0, 3.0};
    double grad[3] = {1.0, 1.0, 1.0}, jac[4] = {1.0, 1.0, 1.0, 1.0};
    // The hosts live across the loop, so the count is reset for each setting.
    fd.calls = 0;
    ASSERT_EQ(ZQCBevalGA(g.zq, g.model, x, grad, jac), 0);
    EXPECT_EQ(fd.calls, 0);
    EXPECT_EQ(a.seen.type, EVALGA);
    EXPECT_EQ(a.given.c, nullptr);
    EXPECT_EQ(a.given.obj, nullptr);
    const double gWant[3] = {1.0, 2.0, 3.0}, jWant[4] = {9.0, 5.0, 7.0, 1.0};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(grad[j], gWant[j]) << j;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(jac[j], jWant[j]) << j;
  }
}

TEST(CallbackPasses, HessianRequestsByType) {
  ModelHost h;
  h.addVars(3);
  h.addCons(1);
  FakeHost a, b;
  a.hess = {1.0, 2.0};
  a.hessVector = {1.0, 2.0, 3.0};
  b.hess = {4.0};
  b.hessVector = {10.0, 20.0, 30.0};
  ZQ_cb* ca = useFake(h.addCallback(1, {0}, {}, {}, {{0, 0}, {2, 1}}), &a);
  ZQ_cb* cb = useFake(h.addCallback(0, {}, {}, {}, {{1, 2}}), &b);
  // Elements (2,1) of the first callback and (1,2) of the second are the same entry of a symmetric
  // matrix and share position 1, so hess[1] = 1 + 2 + 4 = 7. Products have no positions: each
  // callback fills one entry per variable, giving hv[0] = 1 + 1 + 10 = 12.
  setPositions(ca->hess_pos, {0, 1});
  setPositions(cb->hess_pos, {1});

  const double x[3] = {1.0, 2.0, 3.0}, lambda[4] = {0.5, 0, 0, 0}, v[3] = {-1.0, 0.0, 1.0};
  const double one = 1.0, zero = 0.0;
  struct Case {
    int type;
    const double* objFactor;
    bool product;
  };
  const Case cases[] = {{EVALH, &one, false},
                        {EVALH_NO_F, &zero, false},
                        {EVALHV, &one, true},
                        {EVALHV_NO_F, &zero, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    double hess[2] = {1.0, 1.0}, hv[3] = {1.0, 1.0, 1.0};
    // Both output arrays and v are passed for every type, so the checks below prove that the type
    // alone selects what the routine receives and which array changes.
    ASSERT_EQ(ZQCBevalH(h.zq, h.model, k.type, x, lambda, k.objFactor, v, hess, hv), 0);
    EXPECT_EQ(a.seen.type, k.type);
    EXPECT_EQ(a.seen.x, x);
    EXPECT_EQ(a.seen.lambda, lambda);
    EXPECT_EQ(a.seen.objFactor, k.objFactor);
    EXPECT_EQ(a.seen.productVector, k.product ? v : nullptr);
    EXPECT_EQ(a.given.hess != nullptr, !k.product);
    EXPECT_EQ(a.given.hessVector != nullptr, k.product);
    EXPECT_EQ(a.given.obj, nullptr);
    if (k.product) {
      EXPECT_EQ(hess[0], 1.0);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(hv[j], 1.0 + 11.0 * (j + 1)) << j;
    } else {
      EXPECT_EQ(hess[0], 2.0);
      EXPECT_EQ(hess[1], 7.0);
      EXPECT_EQ(hv[0], 1.0);
    }
  }

  // Any other type: -500 and no routine called.
  a.calls = b.calls = 0;
  double hess[2] = {};
  // Unlike in a model without callbacks, the type is rejected here, and before the first routine
  // runs.
  EXPECT_EQ(ZQCBevalH(h.zq, h.model, 5, x, lambda, &one, v, hess, nullptr), -500);
  EXPECT_EQ(a.calls + b.calls, 0);
}

TEST(CallbackPasses, ResidualsAndResidualJacobian) {
  ModelHost h;
  h.zq->lsq = 1;
  h.addVars(2);
  FakeHost a, b;
  a.rsd = {1.0, 2.0};
  a.rsdJac = {3.0, 4.0, 5.0};
  b.rsd = {6.0};
  b.rsdJac = {7.0};
  ZQ_cb* ca = useFake(ZQMODaddCallback(h.zq, h.model), &a);
  ZQ_cb* cb = useFake(ZQMODaddCallback(h.zq, h.model), &b);
  // These records are filled by hand instead of through addCallback, so the flags, counts and
  // index arrays must all be set to agree with each other.
  for (ZQ_cb* r : {ca, cb}) r->rsds_set = r->rsd_jac_set = 1;
  ca->nR = 2;
  zql_malloc_int(h.zq, &ca->indexRsds, 2);
  ca->indexRsds[0] = 2;
  ca->indexRsds[1] = 0;
  cb->nR = 1;
  zql_malloc_int(h.zq, &cb->indexRsds, 1);
  cb->indexRsds[0] = 0;
  ca->nnz_rsd_jac = 3;
  zql_malloc_nnzint(h.zq, &ca->rsd_jac_pos, 3);
  // Entries 1 and 2 share position 2, so rj[2] = 4 + 5 = 9. Position 1 is the second callback's
  // and stays 0, because its gradopt 3 keeps it from being called.
  setPositions(ca->rsd_jac_pos, {0, 2, 2});
  cb->nnz_rsd_jac = 1;
  zql_malloc_nnzint(h.zq, &cb->rsd_jac_pos, 1);
  setPositions(cb->rsd_jac_pos, {1});
  ca->gradopt = 1;
  cb->gradopt = 3;

  const double x[2] = {1.0, 1.0};
  double r[3] = {1.0, 1.0, 1.0};
  ASSERT_EQ(ZQCBevalR(h.zq, h.model, x, r), 0);
  EXPECT_EQ(a.seen.type, EVALR);
  EXPECT_EQ(a.given.c, nullptr);
  // Residual 0 is listed by both callbacks and their values add up on top of the starting 1.
  // Residual 1 is listed by neither and keeps its starting value.
  EXPECT_EQ(r[0], 1.0 + 2.0 + 6.0);
  EXPECT_EQ(r[1], 1.0);
  EXPECT_EQ(r[2], 2.0);

  double r1[3] = {};
  ASSERT_EQ(ZQCBevalR_one(h.zq, cb, x, r1), 0);
  EXPECT_EQ(r1[0], 6.0);

  // Only the callback with exact derivatives is asked for its Jacobian.
  double rj[3] = {};
  b.calls = 0;
  ASSERT_EQ(ZQCBevalRJ(h.zq, h.model, x, rj), 0);
  EXPECT_EQ(b.calls, 0);
  EXPECT_EQ(a.seen.type, EVALRJ);
  EXPECT_EQ(rj[0], 3.0);
  EXPECT_EQ(rj[1], 0.0);
  EXPECT_EQ(rj[2], 9.0);
}

// Passes running on several threads at once, each into its own arrays; the
// routine sees the number of the thread that asked.
int threadRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  *res->obj = req->x[0];
  // The round stays below 1000, so thread and round can be told apart in one number: thread 2 in
  // round 5 gives 2005.
  res->c[0] = 1000.0 * req->threadNumber + req->x[0];
  return 0;
}

TEST(CallbackPasses, ParallelPassesKeepTheirOwnBuffers) {
  ModelHost h;
  h.addVars(1);
  h.addCons(1);
  ZQ_cb* cb = h.addCallback(1, {0}, {}, {}, {});
  cb->funcCallback = threadRoutine;
  constexpr int kThreads = 4, kRounds = 200;
  // Each thread writes just its own element, so no lock is needed, and the counts are checked
  // after the parallel region has ended.
  std::vector<int> bad(kThreads, 0);
#pragma omp parallel num_threads(kThreads)
  {
    const int t = omp_get_thread_num();
    for (int round = 0; round < kRounds; ++round) {
      const double x[1] = {double(round)};
      double obj = 0.0, c[1] = {0.0};
      const int rc = ZQCBevalFC(h.zq, h.model, x, &obj, c, nullptr, nullptr);
      // A buffer shared between threads would show up as another thread's round or number. The
      // comparison is exact because all values are small whole numbers.
      if (rc != 0 || obj != round || c[0] != 1000.0 * t + round) ++bad[t];
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << t;
}

TEST(CallbackRecord, CopyIsDeepAndKeepsAbsentArraysAbsent) {
  ModelHost h;
  h.addVars(3);
  h.addCons(2);
  ZQ_cb* src = h.addCallback(1, {1, 0}, {2}, {{0, 1}, {1, 2}}, {{0, 2}});
  FakeHost host;
  useFake(src, &host);
  src->gradopt = 5;
  setPositions(src->jac_pos, {4, 5});
  zql_malloc_int(h.zq, &src->findiff_vars, 3);
  src->findiff_vars[1] = 1;
  // Working storage is set in the source to show that the copy does not take it over.
  zql_malloc_double(h.zq, &src->work[0], 3);

  // The destination sits in a different model, so the copy has to work across contexts.
  ModelHost d;
  ZQ_cb* dst = ZQMODaddCallback(d.zq, d.model);
  ZQCBcopy(h.zq, src, dst);
  EXPECT_EQ(dst->index, 0);
  EXPECT_EQ(dst->gradopt, 5);
  EXPECT_EQ(dst->evalObj, 1);
  EXPECT_EQ(dst->func_callback, 1);
  EXPECT_EQ(dst->nC, 2);
  EXPECT_EQ(dst->nnzJ, 2);
  EXPECT_EQ(dst->nnzH, 1);
  EXPECT_EQ(dst->funcCallback, fakeRoutine);
  EXPECT_EQ(dst->userParams, &host);
  EXPECT_EQ(dst->rel_step_sizes, nullptr);
  EXPECT_EQ(dst->indexRsds, nullptr);
  EXPECT_EQ(dst->rsd_jac_pos, nullptr);
  EXPECT_EQ(dst->work[0], nullptr);
  // Checked before the source is overwritten below; with shared arrays those writes would change
  // the copy too.
  ASSERT_NE(dst->indexCons, src->indexCons);
  ASSERT_NE(dst->findiff_vars, nullptr);

  // Each copied array gets a 9 in the source, and the copy must still hold the earlier value, such
  // as 5 for jac_pos[1].
  src->indexCons[0] = 9;
  src->objGradIndexVars[0] = 9;
  src->jac_list_idx[1] = 9;
  src->jac_pos[1] = 9;
  src->hess_pos[0] = 9;
  src->findiff_vars[1] = 9;
  EXPECT_EQ(dst->indexCons[0], 1);
  EXPECT_EQ(dst->objGradIndexVars[0], 2);
  EXPECT_EQ(dst->jac_list_idx[1], 1);
  EXPECT_EQ(dst->jac_pos[1], 5);
  EXPECT_EQ(dst->hess_pos[0], 0);
  EXPECT_EQ(dst->findiff_vars[1], 1);
}

TEST(CallbackRecord, CopyOfAnEmptyRecordHasNoArrays) {
  ModelHost h;
  h.addVars(2);
  ZQ_cb* src = ZQMODaddCallback(h.zq, h.model);
  ZQ_cb* dst = ZQMODaddCallback(h.zq, h.model);
  ZQCBcopy(h.zq, src, dst);
  // The source has index 0 and the copy keeps 1: the index is the record's place in its own model
  // and is not copied.
  EXPECT_EQ(dst->index, 1);
  // Arrays missing in the source stay null in the copy rather than becoming zero-length
  // allocations.
  EXPECT_EQ(dst->objGradIndexVars, nullptr);
  EXPECT_EQ(dst->indexCons, nullptr);
  EXPECT_EQ(dst->jac_list_idx, nullptr);
  EXPECT_EQ(dst->jac_pos, nullptr);
  EXPECT_EQ(dst->hess_pos, nullptr);
  EXPECT_EQ(dst->findiff_vars, nullptr);
  EXPECT_EQ(dst->rel_step_sizes, nullptr);
}

}  // namespace
