// The machine of the MINLP record, up to the hand-over to a method.
#include "mip/minlp_run.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "mip/bnb/seq_bnb.h"
#include "mip/methods/hqg.h"
#include "mip/methods/misqp.h"
#include "mip/record/minlp.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "treesearch/run/mip_search.h"
#include "treesearch/search/gub.h"
#include "zoquel.h"

// A new record passes states 0, 1 and 2 in one call by falling through the cases, then goes to one
// method. The state advances before each evaluation, so an early return leaves the record in the
// following state.
int MINLPrun(ZqMinlp* rec, double* x, double* lambda, int evalStatus, double* obj, double* c, double* objGrad,
             double* jac, double* hess, double* hessVector, void* userParams) {
  ZQ_context* zq = rec->zq;
  if (rec->state == kZqMinlpFinished || rec->state == kZqMinlpFailed) {
    zql_printf(zq, "*** ERROR Cannot call MINLPrun when state is %d\n", rec->state);
    rec->state = kZqMinlpFailed;
    return ZQ_RC_INTERNAL_ERROR;
  }
  if (rec->state < 0 || rec->state > 9) {
    zql_printf(zq, "*** Reached unknown state %d  <MINLPrun>.\n", rec->state);
    rec->state = kZqMinlpFailed;
    return ZQ_RC_INTERNAL_ERROR;
  }
  const bool misqp = zq->opt.mip_method == optWord("mip_method", "MISQP");
  void* user = userParams ? userParams : zq->user_params;
  int gaCode = 0;
  switch (rec->state) {
    case 0: {
      rec->state = 1;
      if (!misqp) {
        const int r = callbackForFC(zq, 1, x, lambda, obj, c, objGrad, jac, hess, hessVector, user);
        // An evaluation error does not return here: it is left to case 1, which tests evalStatus
        // and eval_valid, prints the advice and marks the record as failed.
        if (r < 0 && r != ZQ_RC_EVAL_ERR) return zq->return_code;
      }
      [[fallthrough]];
    }
    case 1: {
      if (!misqp && (evalStatus != 0 || !zq->eval_valid)) {
        zql_printf(zq, "ERROR: Could not evaluate objective or constraints at the initial point.\n");
        zql_printf(zq, "       Please choose an initial point where all functions are defined.\n");
        rec->state = kZqMinlpFailed;
        zq->return_code = ZQ_RC_EVAL_ERR;
        return ZQ_RC_EVAL_ERR;
      }
      rec->state = 2;
      if (!misqp) {
        if (evaluateGA(zq, x, obj, c, objGrad, jac, nullptr, nullptr, nullptr, user) != 0) {
          gaCode = zq->return_code;
          // A gradient evaluation error is only remembered in gaCode, since case 2 can still work
          // with the linear structure; another code ends the run.
          if (gaCode != ZQ_RC_EVAL_ERR) return gaCode;
        }
      }
      [[fallthrough]];
    }
    case 2: {
      if (!misqp && gaCode == ZQ_RC_EVAL_ERR && !(zq->lsq && zq->lsq_r > 0)) {
        // Clears what the failed evaluation may have left in the arrays before ZQLINevalGA gets
        // them. With eval_fcga at yes they keep their content.
        if (zq->opt.eval_fcga != optWord("eval_fcga", "yes")) {
          if (objGrad) std::fill(objGrad, objGrad + zq->app_n, 0.0);
          if (jac) std::fill(jac, jac + zq->app_nnzJ, 0.0);
        }
        if (zq->model) ZQLINevalGA(zq->model->lin, x, objGrad, zq->app_nnzJ > 0 ? jac : nullptr);
      }
      // The tree search leaves before the GUB detection. It receives search_totals, whose ended
      // flag later tells solveLocked whether to print the final report.
      if (zq->opt.mip_method == optWord("mip_method", "BB")) return ZQ_mip_solve(zq, rec->search_totals);
      if (!misqp) {
        zq->mip.gub = GUBconstruct(zq);
        zql_printf(zq, "Zoquel detected %d GUB constraints\n", GUBgetNumberGubs(zq->mip.gub));
        if (rec->debug_level == 1) GUBdump(rec->debug_file, zq->mip.gub, "GUBs in the application");
        std::fill(std::begin(zq->mip.sep_stats), std::end(zq->mip.sep_stats), ZqSepStats{});
        // Methods 2 and 4 share the root, its cuts and heuristics.
        if (zq->opt.mip_method == kZqMethodSeqBnb || zq->opt.mip_method == optWord("mip_method", "HQG")) {
          rec->state = 3;
          // Both methods run the same solver; the last argument makes the difference, null for the
          // sequential branch-and-bound and HQGsolveOnTree for the hybrid method.
          const int r =
              SEQBNBsolve(rec, user, zq->opt.mip_method == optWord("mip_method", "HQG") ? HQGsolveOnTree : nullptr);
          rec->state = r == 0 ? kZqMinlpFinished : kZqMinlpFailed;
          // The hybrid method also ends with an incumbent at its limits.
          const bool hqgEnd = zq->opt.mip_method == optWord("mip_method", "HQG") && r <= -400 && r >= -499;
          // For example, r = -400 from the hybrid method copies the incumbent although the state
          // is already failed. The same code from the sequential method copies nothing here;
          // solveLocked fetches the incumbent after a nonzero code.
          if ((r == 0 || hqgEnd) && MINLPBhaveIncumbent(rec)) {
            MINLPBgetIncumbent(rec, obj, x, lambda, c);
            zq->obj_value = *obj;
          }
          return r;
        }
      }
      // Mixed-integer SQP: one continuous solve on this context.
      rec->state = 8;
      zql_printf(zq, "Zoquel using Mixed-Integer Sequential Quadratic Programming (MISQP) method.\n");
      // The smart pointer runs MISQPdestruct on return and also when an exception passes through.
      std::unique_ptr<ZqMisqp, void (*)(ZqMisqp*)> method(
          MISQPconstruct(zq, rec->debug_level, rec->debug_file, rec, rec->lo, rec->up), MISQPdestruct);
      if (zq->opt.ms_enable == optWord("ms_enable", "no"))
        printNodeIterHeading(zq, zq->opt.outlev > 0 ? zq->opt.mip_outlevel : 0);
      rec->state = 9;
      const int r = MISQPsolve(method.get(), x, lambda, evalStatus, obj, c, objGrad, jac, hess, hessVector, user);
      rec->have_inc = zq->mip.inc_found ? 1 : 0;
      // A positive code keeps state 9, which the default case refuses, so the record cannot be
      // entered again after that either.
      rec->state = r <= 0 ? kZqMinlpFinished : 9;
      return r;
    }
    default:
      // States 3 ... 9 are passed inside the calls above and a record runs
      // once: entering the machine in one of them is an internal error.
      zql_printf(zq, "*** Reached state %d, which only a running method holds  <MINLPrun>.\n", rec->state);
      rec->state = kZqMinlpFailed;
      return ZQ_RC_INTERNAL_ERROR;
  }
}
