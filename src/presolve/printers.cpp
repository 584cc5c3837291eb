// Problem listings.
#include "presolve/printers.h"

#include <cmath>
#include <cstdarg>
#include <algorithm>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "presolve/host_facts.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"

// Turns the host's problem, the presolved problem or the presolve's working state into LP-like
// text, with listingPrintf as the single exit to either an open file or the context's output. Rows
// pass through an intermediate LineData: hostLine, presolvingLine and preLine each fill one from
// their own arrays, and constraintLine alone decides how it looks. Whichever view a row comes
// from, its variables carry host indices, so one naming helper serves them all. listProblem fixes
// the order of the sections for both whole-problem listings, and the print and write entry points
// differ only in the sink and the view they pass to it. The rest are small lookups between codes,
// sorted index ranges and presolved or host indices.
void listingPrintf(const ZqListing& out, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (out.file) {
    std::vfprintf(out.file, fmt, ap);
  } else {
    zql_vprintf(out.zq, fmt, ap);
  }
  va_end(ap);
}

namespace {

// Fallback label from a letter and a host or presolved index, so ('x', 7) gives x7. The 32-byte
// buffer has room for the letter and the longest int.
std::string indexedName(char letter, int index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%c%d", letter, index);
  return buffer;
}

// Takes a host index. A missing name table, or a null entry for this one variable, falls back to
// the indexed label, so partly named problems still list completely.
std::string varName(const ZQ_context* zq, int j, bool useNames) {
  if (useNames && zq->var_names && zq->var_names[j]) return zq->var_names[j];
  return indexedName('x', j);
}

std::string conName(const ZQ_context* zq, int i, bool useNames) {
  if (useNames && zq->con_names && zq->con_names[i]) return zq->con_names[i];
  return indexedName('c', i);
}

// Codes outside -1 to 3 give an empty tag, so a line with an unexpected type still prints.
const char* functionTag(int type) {
  switch (type) {
    case -1: return "#constant";
    case 0: return "#general";
    case 1: return "#lin";
    case 2: return "#quad";
    case 3: return "#conic";
    default: return "";
  }
}

void linearTerm(const ZqListing& out, double coef, const std::string& name) { printLinearTerm(out, coef, name.c_str()); }

// A constraint line from its entries (variables and coefficients), bounds
// and bound code.
struct LineData {
  std::string name;
  // Uses the codes of functionTag; constraintLine picks the form of the row's body by it.
  int funcType;
  // Bound code 0 to 4 (free, lower, upper, range, equality). It may lag behind lo and up;
  // constraintLine corrects codes 1 and 2 against them.
  int boundType;
  // Bounds on the terms alone, with a row constant already moved over by hostLine and
  // presolvingLine. A value at or beyond the context's bndrange means no bound.
  double lo, up;
  // Host indices, also for presolved rows; runs parallel to coefs.
  std::vector<int> vars;
  std::vector<double> coefs;
  int con;  // host index for quadratic terms, -1 none
};

// Prints the quadratic part of host row con in brackets, from the entries con_row_ptr[con] up to
// con_row_ptr[con + 1]. A row without quadratic entries prints nothing, not even the brackets.
void quadraticTerms(const ZqListing& out, int con, bool useNames) {
  const ZqModel* model = out.zq->model;
  if (!model || !model->quad || !model->quad->con_row_ptr || con < 0) return;
  const ZqQuad* q = model->quad;
  if (q->con_row_ptr[con] == q->con_row_ptr[con + 1]) return;
  listingPrintf(out, " [");
  for (int64_t t = q->con_row_ptr[con]; t < q->con_row_ptr[con + 1]; ++t) {
    const bool square = q->rows[t] == q->cols[t];
    // A diagonal entry holds twice the coefficient of the square, while an off-diagonal entry is
    // printed whole. A stored 4 at (3, 3) prints as +2 x3^2, but a stored 4 at (1, 2) prints as +4
    // x1 * x2.
    const double coef = square ? q->vals[t] / 2.0 : q->vals[t];
    listingPrintf(out, " ");
    if (coef == 1.0) {
      listingPrintf(out, "+ ");
    } else if (coef == -1.0) {
      listingPrintf(out, "- ");
    } else {
      // The format writes the sign itself, so positive coefficients still get their plus between
      // terms.
      listingPrintf(out, "%+g ", coef);
    }
    listingPrintf(out, "%s", varName(out.zq, q->rows[t], useNames).c_str());
    if (square) {
      listingPrintf(out, "^2");
    } else {
      listingPrintf(out, " * %s", varName(out.zq, q->cols[t], useNames).c_str());
    }
  }
  listingPrintf(out, " ]");
}

// Writes one row in a fixed order: name, tag, a range's lower bound, body, remaining bound, then
// the optional figures. The caller supplies value and mult, which are printed or used only when
// their flags ask for them.
void constraintLine(const ZqListing& out, const LineData& d, const ZqListingFlags& f, double value, double mult) {
  const double inf = out.zq->opt.bndrange;
  listingPrintf(out, "%s", d.name.c_str());
  if (f.withTags) listingPrintf(out, "%s", functionTag(d.funcType));
  listingPrintf(out, ":");
  int kind = d.boundType;
  // A one-sided code is widened when the opposite bound turns out to be finite. Code 1 with bounds
  // 2 and 5 becomes a range and prints 2 <= ... <= 5; with both bounds 2 it becomes an equality.
  // Codes 0, 3 and 4 are taken as given.
  if ((kind == 2 && d.lo > -inf) || (kind == 1 && d.up < inf)) kind = d.lo == d.up ? 4 : 3;
  // Only a range puts a bound in front of the body; the other codes print theirs after it.
  if (kind == 3) listingPrintf(out, " %g <=", d.lo);
  if (d.funcType == 1 || d.funcType == -1) {
    for (size_t k = 0; k < d.vars.size(); ++k) linearTerm(out, d.coefs[k], varName(out.zq, d.vars[k], f.useNames));
  } else if (d.funcType == 2) {
    quadraticTerms(out, d.con, f.useNames);
    for (size_t k = 0; k < d.vars.size(); ++k) {
      // The bracket already shows the quadratic part, so a row entry appears as a linear term only
      // if presolveVarIsLinear accepts its variable.
      if (presolveVarIsLinear(out.zq, d.vars[k])) linearTerm(out, d.coefs[k], varName(out.zq, d.vars[k], f.useNames));
    }
  } else {
    // Other types have no fixed coefficients to show, so only the variables they depend on are
    // listed, as arguments of c(...).
    listingPrintf(out, " c(");
    for (size_t k = 0; k < d.vars.size(); ++k) {
      listingPrintf(out, "%s%s", varName(out.zq, d.vars[k], f.useNames).c_str(), k + 1 < d.vars.size() ? ", " : ")");
    }
  }
  if (kind == 2 || kind == 3) listingPrintf(out, " <= %g", d.up);
  if (kind == 1) listingPrintf(out, " >= %g", d.lo);
  if (kind == 4) listingPrintf(out, " = %g", d.lo);
  if (f.withValues) listingPrintf(out, "\t(=%g)", value);
  if (f.withMultipliers) listingPrintf(out, "\t(l=%g)", mult);
  if (f.withFeasibility) {
    // The violation is the distance to the bound that is broken, and 0 inside the bounds. A value
    // of 7 for a row bounded by 2 and 5 gives 2, and a value of 1.5 gives 0.5.
    double viol = 0.0;
    if (d.lo > -inf) viol = std::fmax(viol, d.lo - value);
    if (d.up < inf) viol = std::fmax(viol, value - d.up);
    // Only linear rows get a figure. For the other types nan is printed, since a sum of linear
    // terms does not give their value.
    listingPrintf(out, "\t(feas=%g)", d.funcType == 1 ? viol : NAN);
  }
  listingPrintf(out, "\n");
}

// The host's stored codes win when present; otherwise the code is derived from the bounds.
// Equality here means exactly equal bounds, with no tolerance.
int hostBoundType(const ZQ_context* zq, int i) {
  if (zq->con_bnd_types) return zq->con_bnd_types[i];
  const double inf = zq->opt.bndrange;
  const bool lo = zq->con_lo_bnds[i] > -inf;
  const bool up = zq->con_up_bnds[i] < inf;
  if (lo && up) return zq->con_lo_bnds[i] == zq->con_up_bnds[i] ? 4 : 3;
  return lo ? 1 : (up ? 2 : 0);
}

LineData hostLine(const ZQ_context* zq, int i, bool useNames) {
  LineData d;
  d.name = conName(zq, i, useNames);
  // Without a type table every row counts as general, so it lists its variables and no
  // coefficients.
  d.funcType = zq->con_types ? zq->con_types[i] : 0;
  d.boundType = hostBoundType(zq, i);
  const double inf = zq->opt.bndrange;
  const double constant = zq->con_constants ? zq->con_constants[i] : 0.0;
  // The row constant moves to the bound side: a lower bound of 3 with constant 1 prints as 2. An
  // absent bound is left unshifted so that it still compares as infinite.
  d.lo = zq->con_lo_bnds[i] > -inf ? zq->con_lo_bnds[i] - constant : zq->con_lo_bnds[i];
  d.up = zq->con_up_bnds[i] < inf ? zq->con_up_bnds[i] - constant : zq->con_up_bnds[i];
  d.con = i;
  // The whole Jacobian is scanned, so the triplets may come in any order. Listing all rows
  // therefore costs app_m times app_nnzJ steps, which suits a listing but not an inner loop.
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    if (zq->jac_index_cons[k] != i) continue;
    d.vars.push_back(zq->jac_index_vars[k]);
    // With no Jacobian values the pattern is still listed, with zero coefficients.
    d.coefs.push_back(zq->jac ? zq->jac[k] : 0.0);
  }
  return d;
}

// A constraint line in the presolve's view: the row store's entries of the
// variables not removed, the presolve bounds shifted by the row constant and
// the removed variables held at their presolve value.
LineData presolvingLine(const ZQ_context* zq, int con) {
  LineData d;
  d.name = conName(zq, con, true);
  d.funcType = zq->con_types ? zq->con_types[con] : 0;
  // The code comes from the host's bounds, while lo and up below come from the presolve's. A side
  // the presolve has made finite is picked up by the correction in constraintLine.
  d.boundType = hostBoundType(zq, con);
  const double inf = zq->opt.bndrange;
  double constant = zq->con_constants ? zq->con_constants[con] : 0.0;
  const SparseStorage* rs = zq->presolve->rowStore;
  for (int64_t p = rs->rows[con].start; p < rs->rows[con].end; ++p) {
    const int j = rs->cols[p];
    if (zq->var_removed && zq->var_removed[j]) {
      const int reason = zq->var_remove_reason ? zq->var_remove_reason[j] : 0;
      // For remove reasons 1 to 3 the variable's term becomes part of the constant. With
      // coefficient 2 and a held value of 5 it adds 10, so an upper bound of 12 prints as 2. For
      // other reasons the term is simply left out.
      if (reason >= 1 && reason <= 3) constant += rs->values[p] * zq->app_xLoPresolve[j];
      continue;
    }
    d.vars.push_back(j);
    d.coefs.push_back(rs->values[p]);
  }
  // The shift has to wait until the loop is done, because removed variables keep adding to the
  // constant.
  d.lo = zq->daCLoBnd[con] > -inf ? zq->daCLoBnd[con] - constant : zq->daCLoBnd[con];
  d.up = zq->daCUpBnd[con] < inf ? zq->daCUpBnd[con] - constant : zq->daCUpBnd[con];
  d.con = con;
  return d;
}

// The presolved row r as a line; its variables carry host indices.
LineData preLine(const ZQ_context* zq, int r, bool useNames) {
  LineData d;
  // Without a map the presolved rows are still the host's rows, so the index stands for itself.
  const int host = zq->pre_to_app_con ? zq->pre_to_app_con[r] : r;
  d.name = conName(zq, host, useNames);
  d.funcType = zq->pre_con_types[r];
  d.boundType = zq->conType ? zq->conType[r] : 0;
  d.lo = zq->pre_con_lo_bnds[r];
  d.up = zq->pre_con_up_bnds[r];
  d.con = host;
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    if (zq->pre_jac_index_cons[k] != r) continue;
    // Presolved column indices are mapped to host ones here; a caller that reads presolved arrays
    // for these variables has to map them back.
    d.vars.push_back(zq->pre_to_app_var[zq->pre_jac_index_vars[k]]);
    d.coefs.push_back(zq->pre_jac[k]);
  }
  return d;
}

// The host's value of constraint con for the listing flags: from the linear
// terms at the point when feasibility is asked for, else the stored value.
double hostValue(const ZQ_context* zq, int con, const LineData& d, const ZqListingFlags& f) {
  // The feasibility flag also decides what the value flag shows: with both set, the printed value
  // is the linear sum below and not the stored con_values entry.
  if (!f.withFeasibility) return zq->con_values ? zq->con_values[con] : 0.0;
  // The sum leaves out the row constant, which matches the bounds in LineData, where hostLine has
  // already subtracted it. It needs app_x to be present.
  double value = 0.0;
  for (size_t k = 0; k < d.vars.size(); ++k) value += d.coefs[k] * zq->app_x[d.vars[k]];
  return value;
}

}  // namespace

void printLinearTerm(const ZqListing& out, double coef, const char* name) {
  // The sign is written apart from the magnitude, so -2.5 on x3 gives " - 2.5 x3". A zero
  // coefficient still prints, as " + 0 x3".
  listingPrintf(out, coef < 0 ? " - " : " + ");
  const double a = std::fabs(coef);
  if (a != 1.0) listingPrintf(out, "%g ", a);
  listingPrintf(out, "%s", name);
}

void printObjective(const ZqListing& out, const ZqListingFlags& f, int goal, int type, int n, const double* grad,
                    const int* toHost, double value) {
  listingPrintf(out, "%s\nobj", goal == 1 ? "max" : "min");
  if (type == 1) {
    listingPrintf(out, ":");
    for (int j = 0; j < n; ++j) {
      // Zero coefficients are skipped, and with no gradient array the linear objective prints
      // without terms.
      if (grad && grad[j] != 0.0) linearTerm(out, grad[j], varName(out.zq, toHost ? toHost[j] : j, f.useNames));
    }
  } else {
    // A nonlinear objective has no fixed coefficients, so the gradient entries are listed one by
    // one under obj_grad, zeros included; a missing array reads as zeros.
    listingPrintf(out, "_grad:");
    for (int j = 0; j < n; ++j) {
      listingPrintf(out, "%s %s: %g", j > 0 ? "," : "", varName(out.zq, toHost ? toHost[j] : j, f.useNames).c_str(),
                    grad ? grad[j] : 0.0);
    }
  }
  if (f.withValues) listingPrintf(out, "\t(=%g)", value);
  listingPrintf(out, "\n");
}

namespace {

// Keeps the section order of the LP format for both views: objective, constraints, bounds, end.
// The section printers it calls are the public ones, so each part can also be printed alone.
void listProblem(const ZqListing& out, const ZqListingFlags& f, bool presolved) {
  if (presolved) {
    printPreObjective(out, f);
  } else {
    printAppObjective(out, f);
  }
  printConstraintSection(out);
  if (presolved) {
    printPreConstraints(out, f);
  } else {
    printAppConstraints(out, f);
  }
  printBoundsSection(out);
  if (presolved) {
    printPreVariables(out, f);
  } else {
    printAppVariables(out, f);
  }
  printEnd(out);
}

// Opens, fills and closes the file; the ZqListing only borrows the handle. The failure message
// goes to the context's output, and a null path takes the same exit without calling fopen.
int writeListing(ZQ_context* zq, const char* path, const ZqListingFlags& f, bool presolved) {
  FILE* file = path ? std::fopen(path, "w") : nullptr;
  if (!file) {
    zql_printf(zq, "Failed to open %s for writing\n", path ? path : "(null)");
    return -1;
  }
  listProblem(ZqListing{zq, file}, f, presolved);
  std::fclose(file);
  return 0;
}

}  // namespace

void printAppObjective(const ZqListing& out, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  // No index map is passed, since the host's gradient is already in host order.
  printObjective(out, f, zq->obj_goal, zq->obj_type, zq->app_n, zq->obj_grad, nullptr, zq->obj_value);
}

void printPreObjective(const ZqListing& out, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  // The goal is the host's own, while the gradient has pre_n entries whose names are found through
  // pre_to_app_var.
  printObjective(out, f, zq->obj_goal, zq->pclass.pre_obj_type, zq->pre_n, zq->pre_obj_grad, zq->pre_to_app_var,
                zq->pre_obj);
}

void printAppConstraints(const ZqListing& out, const ZqListingFlags& f) {
  for (int i = 0; i < out.zq->app_m; ++i) printConstraint(out, i, f);
  // Complementarity pairs are not rows, so they follow in a loop of their own.
  for (int p = 0; p < out.zq->num_compcons; ++p) printCompConstraint(out, p, f);
}

void printConstraint(const ZqListing& out, int con, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  LineData d = hostLine(zq, con, f.useNames != 0);
  if (d.vars.empty()) return;
  constraintLine(out, d, f, hostValue(zq, con, d, f), zq->lambda ? zq->lambda[con] : 0.0);
}

void printAppConstraint(const ZqListing& out, int con, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  const LineData d = hostLine(zq, con, f.useNames != 0);
  // Unlike printConstraint, a row without entries still gets its line here. The sum that follows
  // reads app_x whatever the flags say, so a point must exist.
  constraintLine(out, d, f, hostValue(zq, con, d, f), zq->lambda ? zq->lambda[con] : 0.0);
  double terms = 0.0;
  for (size_t k = 0; k < d.vars.size(); ++k) {
    printAppVariable(out, d.vars[k], f);
    terms += d.coefs[k] * zq->app_x[d.vars[k]];
  }
  listingPrintf(out, "Constraint lin. variables terms value: %g\n", terms);
}

void printPreConstraints(const ZqListing& out, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  for (int r = 0; r < zq->pre_m; ++r) {
    const LineData d = preLine(zq, r, f.useNames != 0);
    if (d.vars.empty()) continue;
    constraintLine(out, d, f, zq->pre_c ? zq->pre_c[r] : 0.0, zq->pre_lambda ? zq->pre_lambda[r] : 0.0);
  }
}

void printPreConstraint(const ZqListing& out, int con, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  // con is a host index. Removed rows are answered first, before their entry in the map to
  // presolved rows is used.
  if (zq->con_removed && zq->con_removed[con]) {
    listingPrintf(out, "Removed constraint.\n");
    return;
  }
  const int r = zq->app_to_pre_con ? zq->app_to_pre_con[con] : con;
  // An index outside the presolved rows gives an empty line, which ends in the "not found" message
  // below without touching the presolved arrays. For a range, which is held as two presolved rows,
  // only the row that app_to_pre_con names is shown.
  const LineData d = r >= 0 && r < zq->pre_m ? preLine(zq, r, f.useNames != 0) : LineData{};
  if (d.vars.empty()) {
    listingPrintf(out, "Constraint not found.\n");
    return;
  }
  constraintLine(out, d, f, zq->pre_c ? zq->pre_c[r] : 0.0, zq->pre_lambda ? zq->pre_lambda[r] : 0.0);
  double terms = 0.0;
  for (size_t k = 0; k < d.vars.size(); ++k) {
    // preLine returned host indices, but pre_x and printPreVariable take presolved ones.
    const int i = zq->app_to_pre_var[d.vars[k]];
    printPreVariable(out, i, f);
    terms += d.coefs[k] * zq->pre_x[i];
  }
  listingPrintf(out, "Constraint lin. variables terms value: %g\n", terms);
}

// Absent bounds are replaced by blanks so that names stay roughly aligned. The word free appears
// only when both sides are absent; bounds of 0 and infinity print as 0 <= x3 followed by padding.
void printVariable(const ZqListing& out, const char* name, double lo, double up, int withValue, double value,
                   int withMultiplier, double multiplier) {
  const double inf = out.zq->opt.bndrange;
  if (lo > -inf) {
    listingPrintf(out, "%g <=", lo);
  } else {
    listingPrintf(out, "\t    ");
  }
  listingPrintf(out, " %s", name);
  if (up < inf) {
    listingPrintf(out, " <= %g", up);
  } else if (lo <= -inf) {
    listingPrintf(out, " free\t");
  } else {
    listingPrintf(out, "    \t");
  }
  if (withValue) listingPrintf(out, "\t(=%g)", value);
  if (withMultiplier) listingPrintf(out, "\t(l=%g)", multiplier);
  listingPrintf(out, "\n");
}

void printAppVariable(const ZqListing& out, int var, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  // lambda holds the row multipliers first and the variables' after them: with app_m = 3, variable
  // 2 reads entry 5.
  printVariable(out, varName(zq, var, f.useNames != 0).c_str(), zq->app_xLoBnds[var], zq->app_xUpBnds[var],
                f.withValues, zq->app_x[var], f.withMultipliers, zq->lambda ? zq->lambda[zq->app_m + var] : 0.0);
}

void printPreVariable(const ZqListing& out, int var, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  // Without names the label is the presolved index itself, so var 2 shows as x2 even when
  // pre_to_app_var[2] is 5.
  const std::string name = f.useNames ? varName(zq, zq->pre_to_app_var[var], true) : indexedName('x', var);
  printVariable(out, name.c_str(), zq->pre_xLoBnds[var], zq->pre_xUpBnds[var], f.withValues, zq->pre_x[var],
                f.withMultipliers, zq->pre_lambda ? zq->pre_lambda[zq->pre_m + var] : 0.0);
}

void printAppVariables(const ZqListing& out, const ZqListingFlags& f) {
  for (int j = 0; j < out.zq->app_n; ++j) printAppVariable(out, j, f);
}

void printPreVariables(const ZqListing& out, const ZqListingFlags& f) {
  for (int i = 0; i < out.zq->pre_n; ++i) printPreVariable(out, i, f);
}

void printCompConstraint(const ZqListing& out, int p, const ZqListingFlags& f) {
  const ZQ_context* zq = out.zq;
  if (zq->compcon_names && zq->compcon_names[p]) {
    listingPrintf(out, "%s ", zq->compcon_names[p]);
  } else {
    listingPrintf(out, "cc%d#compcon: ", p);
  }
  const int a = zq->ccidx_list1[p];
  const int b = zq->ccidx_list2[p];
  listingPrintf(out, "%s \u27C2 %s", varName(zq, a, f.useNames != 0).c_str(), varName(zq, b, f.useNames != 0).c_str());
  // The product of the pair measures the violation, and is 0 as soon as either variable is 0.
  if (f.withFeasibility) listingPrintf(out, "\t(feas=%g)", zq->app_x[a] * zq->app_x[b]);
  listingPrintf(out, "\n");
}

void printPresolvingConstraint(ZQ_context* zq, int con, int withTag) {
  if (!zq->presolve || !zq->presolve->rowStore) return;
  // Names are always on, and the value and multiplier flags are off, so the two zeros passed below
  // never show.
  ZqListingFlags f{1, 0, 0, 0, withTag};
  constraintLine(ZqListing{zq, nullptr}, presolvingLine(zq, con), f, 0.0, 0.0);
}

void printPresolvingConstraints(ZQ_context* zq, int withTag) {
  if (!zq->presolve || !zq->presolve->rowStore) return;
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_removed && zq->con_removed[i]) continue;
    printPresolvingConstraint(zq, i, withTag);
  }
}

void printPresolvingVariableConstraints(ZQ_context* zq, int var, int withTag) {
  const ZqPresolve* rec = zq->presolve;
  if (!rec || !rec->rowStore) return;
  const SparseStorage* rs = rec->rowStore;
  const ZqListing out{zq, nullptr};
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_removed && zq->con_removed[i]) continue;
    bool holds = false;
    // The row store is searched by row, stopping at the first hit. Removed variables are not
    // filtered here, so a removed var still finds the rows whose entries hold it.
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end && !holds; ++p) holds = rs->cols[p] == var;
    if (!holds) continue;
    printPresolvingConstraint(zq, i, withTag);
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int j = rs->cols[p];
      if (zq->var_removed && zq->var_removed[j]) continue;
      printVariable(out, varName(zq, j, true).c_str(), zq->app_xLoPresolve[j], zq->app_xUpPresolve[j], 0, 0.0, 0,
                    0.0);
    }
  }
}

void printConstraintSection(const ZqListing& out) { listingPrintf(out, "\nSubject To\n"); }
void printBoundsSection(const ZqListing& out) { listingPrintf(out, "\nBounds\n"); }
void printEnd(const ZqListing& out) { listingPrintf(out, "\nEnd\n"); }

void printAppProblem(ZQ_context* zq, int useNames, int withValues, int withMultipliers, int withFeasibility,
                     int withTags) {
  // The flags are filled by position, so these arguments must stay in the field order of
  // ZqListingFlags. The null file sends the text to the context's output.
  listProblem(ZqListing{zq, nullptr}, ZqListingFlags{useNames, withValues, withMultipliers, withFeasibility, withTags},
              false);
}

void printPreProblem(ZQ_context* zq, int useNames, int withValues, int withMultipliers, int withFeasibility,
                     int withTags) {
  listProblem(ZqListing{zq, nullptr}, ZqListingFlags{useNames, withValues, withMultipliers, withFeasibility, withTags},
              true);
}

int writeAppProblem(ZQ_context* zq, const char* path, int useNames, int withValues, int withMultipliers,
                    int withFeasibility, int withTags) {
  return writeListing(zq, path, ZqListingFlags{useNames, withValues, withMultipliers, withFeasibility, withTags},
                      false);
}

int writePreProblem(ZQ_context* zq, const char* path, int useNames, int withValues, int withMultipliers,
                    int withFeasibility, int withTags) {
  return writeListing(zq, path, ZqListingFlags{useNames, withValues, withMultipliers, withFeasibility, withTags},
                      true);
}

const char* getConTypeString(int type) {
  static const char* const names[] = {"free", "lower", "upper", "range", "equality", "socone", "conetoquad"};
  // The code is the index into the table, and its first five names match the bound codes 0 to 4.
  // The strings are static, so the caller never frees them.
  return type >= 0 && type <= 6 ? names[type] : "unknown";
}

int findSortedArrayStartEnd(const int* values, int count, int key, int* first, int* last) {
  if (count <= 0) return 1;
  // Binary search for both ends. In {0, 0, 2, 2, 2, 5} the key 2 gives first 2 and last 5, while
  // key 3 lands on the 5 and returns 2. *first and *last are written only on success.
  const int* lo = std::lower_bound(values, values + count, key);
  if (lo == values + count || *lo != key) return 2;
  *first = static_cast<int>(lo - values);
  *last = static_cast<int>(std::upper_bound(lo, values + count, key) - values);
  return 0;
}

int findPreConstraintStart(const int* jacCons, int count, int con, int* first, int* last) {
  return findSortedArrayStartEnd(jacCons, count, con, first, last);
}

int getVarAppIndexFromPreIndex(const ZQ_context* zq, int preIndex) {
  if (preIndex >= zq->app_n) return preIndex;
  // The search may start at preIndex because dropping variables while keeping their order can only
  // lower an index. If variable 1 of four is removed, host 2 becomes presolved 1 and is found from
  // j = 1. A map that reorders would break this.
  for (int j = preIndex; j < zq->app_n; ++j) {
    if (zq->app_to_pre_var && zq->app_to_pre_var[j] == preIndex) return j;
  }
  // app_n, one past the last variable, means that no host variable maps to this index.
  return zq->app_n;
}

int getConAppIndexFromPreIndex(const ZQ_context* zq, int preIndex) {
  if (preIndex >= zq->app_m) return preIndex;
  // Relies on the same order-keeping compression as the variable lookup, here for rows; app_m
  // means not found.
  for (int i = preIndex; i < zq->app_m; ++i) {
    if (zq->app_to_pre_con && zq->app_to_pre_con[i] == preIndex) return i;
  }
  return zq->app_m;
}
