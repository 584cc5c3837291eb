// Solve-statistics CSV file.
#include "solve/csv_report.h"

#include <cstdio>
#include <cstring>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "options/option_table.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "zoquel.h"

namespace {

// Writes solve results as semicolon-separated lines whose columns come from two sources: a fixed
// list of problem and result fields, then a walk over the option table. The header and the rows
// run the same walk, so option columns line up by construction, while the fixed fields line up
// because the row prints them in the order of the list. The file must be opened before the header
// or a row is printed, since both return silently when the handle is null. A row takes its handle
// from one context and its values from another, which lets sub-solves share one file.
constexpr const char* kDefaultName = "zoquel_solve.csv";

// The row printer does not read this list; it emits its fields by hand in the same order. A column
// added, removed or moved here needs the same change there, and the assertion below catches only a
// changed count.
constexpr const char* kFixedColumns[] = {
    "zql_version", "os",          "minimize",     "pb_type",       "pb_obj",        "pb_n",          "pb_m",
    "pb_nbb",      "pb_nba",      "pb_nbba",      "pb_nfixed",     "pb_nfree",      "pb_bin",        "pb_int",
    "pb_mleq",     "pb_mqeq",     "pb_mnleq",     "pb_mlineq",     "pb_qineq",      "pb_mnlineq",    "pb_mrange",
    "pb_mcomps",   "pb_nnzJ",     "pb_nnzH",      "pb_nres",       "pb_nnzResJ",    "pb_size",       "pb_densJ",
    "pb_densH",    "slv_rc",      "slv_obj",      "slv_feas",      "slv_absfeas",   "slv_relfeas",   "slv_absopt",
    "slv_relopt",  "slv_niter",   "slv_ncg",      "slv_feval",     "slv_gradeval",  "slv_hesseval",  "slv_hessveceval",
    "slv_nodes",   "slv_realtime", "slv_cputime", "slv_evaltime"};
static_assert(sizeof kFixedColumns / sizeof kFixedColumns[0] == 46);

// The identifier a name maps to, as ZQL_get_param_id finds it but without
// its deprecation warnings; 0 when the name reaches no option.
int silentParamId(const char* name) {
  for (const ZqOptName& n : kOptNames) {
    if (n.kind == kNameSpelling || !n.name || !zqOptNameEqual(name, n.name)) continue;
    return n.kind == kNameRetired ? 0 : n.id;
  }
  for (const ZqOptDesc& d : kOptTable) {
    // A hidden option is matched by its table name only if it is also flagged as reachable by
    // name.
    const bool named = !(d.flags & kOptHidden) || (d.flags & kOptIdByName);
    if (named && zqOptNameEqual(name, d.name)) return d.id;
  }
  return 0;
}

// Calls f(name, row) for every integer and double option column, in the
// order of the identifiers 1001 ... 3005.
template <class F>
void forEachOptionColumn(F&& f) {
  // Gaps in the identifier range and rows with an empty name are skipped. The name is then mapped
  // back to an identifier, and the value is read from the row that identifier gives, so a column
  // shows what a lookup by its name would reach. Names that reach nothing, and string options, get
  // no column.
  for (int id = 1001; id <= 3005; ++id) {
    const ZqOptDesc* named = zqOptQueryRow(id);
    if (!named || !named->name || !named->name[0]) continue;
    const int back = silentParamId(named->name);
    const ZqOptDesc* row = back ? zqOptQueryRow(back) : nullptr;
    if (!row || row->type == kOptString) continue;
    f(named->name, *row);
  }
}

// The effective value of an option that the solve resolves, else the slot.
int effectiveInt(ZQ_context* zq, const ZqOptDesc& d) {
  // The options compared here have a resolved copy in the context, which can differ from the
  // automatic value the user left in the slot. An option missing from this chain is reported with
  // the user's setting.
  const char* n = d.name;
  if (!std::strcmp(n, "algorithm")) return zq->eff.algorithm;
  if (!std::strcmp(n, "bar_murule")) return zq->eff.bar_murule;
  if (!std::strcmp(n, "bar_initpt")) return zq->eff.bar_initpt;
  if (!std::strcmp(n, "maxit")) return zq->eff.maxit;
  if (!std::strcmp(n, "bar_penaltyrule")) return zq->eff.bar_penaltyrule;
  if (!std::strcmp(n, "bar_penaltycons")) return zq->eff.bar_penaltycons;
  if (!std::strcmp(n, "linsolver")) return zq->eff.linsolver;
  if (!std::strcmp(n, "bar_switchrule")) return zq->eff.bar_switchrule;
  if (!std::strcmp(n, "act_qpalg")) return zq->eff.act_qpalg;
  if (!std::strcmp(n, "linesearch")) return zq->eff.linesearch;
  return *zqOptIntSlot(zq->opt, d);
}

// The tests run from special to general and the first hit wins, so a least-squares model is "lsq"
// even when a class flag is set, and a mixed-integer linear model is "lp", not "minlp". Each
// string carries its own separator.
const char* problemType(const ZQ_context* zq) {
  if (zq->lsq) return "lsq;";
  if (zq->pclass.is_lp) return "lp;";
  if (zq->pclass.is_qp) return "qp;";
  if (zq->pclass.is_qcqp) return "qcqp;";
  return zq->mip.is_mip ? "minlp;" : "nlp;";
}

}  // namespace

void openCSVfile(ZQ_context* zq) {
  // A second call while a file is open does nothing, so the handle is not overwritten and lost.
  if (zq->opt.out_csvinfo == 0 || zq->csv_file) return;
  const char* name = zq->opt.out_csvname ? zq->opt.out_csvname : kDefaultName;
  zq->csv_file = openOutputFile(zq, name, 1, 0);
  if (!zq->csv_file) zql_printf(zq, "*** Could not open '%s' for output.\n", name);
}

void printCSVheader(ZQ_context* zq) {
  FILE* f = zq->csv_file;
  if (!f) return;
  for (const char* c : kFixedColumns) std::fprintf(f, "%s;", c);
  forEachOptionColumn([f](const char* name, const ZqOptDesc&) { std::fprintf(f, "opt_%s;", name); });
  std::fprintf(f, "\n");
  // Flushing after the header and after each row hands complete lines to the system even if the
  // process ends before the file is closed.
  std::fflush(f);
}

void printCSVsolveInfo(ZQ_context* owner, ZQ_context* zq, int returnCode, double objective, double feasAbs,
                       double feasRel, double optAbs, double optRel) {
  FILE* f = owner ? owner->csv_file : nullptr;
  if (!f) return;
  char rel[16];
  zqReleaseText(rel);
  // The version is the release string's last word ("14.0.0").
  const char* space = std::strrchr(rel, ' ');
  char version[8] = {};
  const char* v = space ? space + 1 : rel;
  // Copies at most seven characters; the zero-filled array supplies the terminator. "14.0.0" takes
  // six.
  for (size_t k = 0; k + 1 < sizeof version && v[k]; ++k) version[k] = v[k];
  const int* h = zq->drv.head_counts;
  const int n = zq->app_n, m = zq->app_m;
  std::fprintf(f, "%s;", version);
  std::fprintf(f, "linux;");
  std::fprintf(f, zq->obj_goal == 1 ? "-1;" : "1;");
  std::fprintf(f, "%s", problemType(zq));
  std::fprintf(f, "%d;", zq->obj_type);
  std::fprintf(f, "%d;%d;", n, m);
  // This order must match the columns pb_nbb to pb_mrange.
  for (int k : {kHeadBoundedBelow, kHeadBoundedAbove, kHeadBoundedBoth, kHeadFixed, kHeadFree, kHeadBinary,
                kHeadInteger, kHeadLinEq, kHeadQuadEq, kHeadGenEq, kHeadLinIneq, kHeadQuadIneq, kHeadGenIneq,
                kHeadTwoSided}) {
    std::fprintf(f, "%d;", h[k]);
  }
  std::fprintf(f, "%d;", zq->num_compcons);
  std::fprintf(f, "%lld;%lld;", (long long)zq->app_nnzJ, (long long)zq->app_nnzH);
  if (zq->lsq) {
    std::fprintf(f, "%d;%lld;", zq->lsq_r, (long long)zq->lsq_nnzJ);
  } else {
    std::fprintf(f, "0;0;");
  }
  std::fprintf(f, "%d;", n + m);
  // The densities are 0 for an empty matrix dimension.
  const double fn = float(n), fm = float(m);
  // Jacobian entries over m times n: 6 entries with m = 3 and n = 4 give 0.5. The Hessian is
  // measured against one triangle with its diagonal, so 5 entries with n = 4 give 5 / 10 = 0.5.
  const double densJ = (n > 0 && m > 0) ? double(float(zq->app_nnzJ)) / (fm * fn) : 0.0;
  const double densH = n > 0 ? double(float(zq->app_nnzH)) / (0.5 * fn * (fn + 1)) : 0.0;
  std::fprintf(f, "%12.5f;%12.5f;", densJ, densH);
  std::fprintf(f, "%d;", returnCode);
  std::fprintf(f, "%22.14e;", objective);
  int feasible;
  if (zq->mip.is_mip) {
    double inc = 0.0;
    // For a mixed-integer solve, feasible means that an incumbent can be fetched; its objective
    // value is not used.
    feasible = ZQ_get_mip_incumbent_obj(zq, &inc) == 0 ? 1 : 0;
  } else {
    feasible = zq->feasible ? 1 : 0;
  }
  std::fprintf(f, "%d;", feasible);
  std::fprintf(f, "%8.2e;%8.2e;", feasAbs, feasRel);
  std::fprintf(f, "%8.2e;%8.2e;", optAbs, optRel);
  std::fprintf(f, "%d;", zq->num_iters);
  std::fprintf(f, "%d;%d;%d;%d;%d;", zq->num_cg_iters, zq->num_fc_evals, zq->num_ga_evals, zq->num_h_evals,
               zq->num_hv_evals);
  std::fprintf(f, "%d;", zq->mip.is_mip ? zq->mip.num_nodes : 0);
  std::fprintf(f, "%12.5f;%10.3f;%12.5f;", double(getElapsedTime(zq->profile, kZqWallSolve)),
               double(getElapsedTimeCPU(zq->profile, kZqCpuSolve)),
               double(zq->profile ? zq->profile->wall_total[kZqWallEvalTotal] : 0.0f));
  // Option values come from the solved context, not from the owner of the file, so a sub-solve's
  // row shows its own settings.
  forEachOptionColumn([&](const char* name, const ZqOptDesc& d) {
    if (d.type == kOptInt) {
      const int v = !std::strcmp(name, "xtol_iters") ? zq->opt.xtol_iters : effectiveInt(zq, d);
      std::fprintf(f, "%d;", v);
    } else {
      std::fprintf(f, "%e;", *zqOptDoubleSlot(zq->opt, d));
    }
  });
  std::fprintf(f, "\n");
  std::fflush(f);
}

void closeCSVfile(ZQ_context* zq) {
  if (zq->csv_file) {
    std::fclose(zq->csv_file);
    zq->csv_file = nullptr;
  }
}

std::mutex& zqCsvPrintMutex() {
  // Constructed on the first call, which the language makes thread-safe, and shared by all
  // contexts in the process.
  static std::mutex m;
  return m;
}
