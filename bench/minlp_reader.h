// Reader of the small JuMP model files of the MINLP bench set, and the exact
// evaluation of the parsed model (values, first and second derivatives).
//
// The subset read: variable families x (continuous), b (binary) and i
// (integer) over index lists `NAME_Idx = Any[...]`, the free variable
// `objvar`, bounds in the declarations and through set_lower_bound /
// set_upper_bound, the tags Int and Bin (an integer variable without a
// declared lower bound gets 0), @constraint with linear terms, @NLconstraint
// with expressions of + - * / ^ exp log sqrt (an exponent may hold
// variables), @objective(m, Min, objvar) and @objective(m, Max, objvar),
// set_start_value (read and not used), and loops `for k in RANGE` ... `end`
// (nested, or on one line with ';' between the statements) over a:b, a:s:b,
// a list [..] or an index list NAME_Idx, whose index may appear in brackets
// with + - * arithmetic. Anything else stops the reader with the file and
// line.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace minlp {

// The reader's failure: "FILE:LINE: what".
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Pow has a constant exponent; PowVar is a^b with variables in b.
enum class Op { Const, Var, Add, Sub, Mul, Div, Pow, PowVar, Neg, Exp, Log, Sqrt };

// One node of an expression tree; children are indices into the model's node
// pool. A variable node also holds its position in its row's local variable
// list.
struct Node {
  Op op = Op::Const;
  double value = 0.0;  // Const: the number; Pow: the constant exponent
  int var = -1, local = -1;
  int a = -1, b = -1;
};

enum VarType { kContinuous = 0, kInteger = 1, kBinary = 2 };

struct Row {
  std::string name;
  double lo = 0.0, up = 0.0;                  // infinite as +-1e30
  std::vector<std::pair<int, double>> lin;    // linear terms (merged by variable)
  std::vector<std::pair<double, int>> nl;     // nonlinear terms: sign, root node
  std::vector<int> nlVars;                    // variables of the nonlinear terms (local order)
  std::vector<int> vars;                      // every variable of the row, sorted
};

struct Model {
  std::string name;                           // file name without .jl
  std::vector<std::string> varNames;
  std::vector<double> lo, up;
  std::vector<int> type;                      // VarType
  int objVar = -1;                            // the objective is this variable
  bool maximise = false;                      // @objective(m, Max, objvar)
  std::vector<Row> rows;
  std::vector<Node> nodes;
  // Upper triangle (first <= second) of the Lagrangian Hessian's pattern, and
  // for every row with nonlinear terms the pattern position of its local
  // pairs (a <= b), row-major over the local upper triangle.
  std::vector<std::pair<int, int>> hess;
  std::vector<std::vector<int>> hessPos;

  int numVars() const { return int(lo.size()); }
  int numRows() const { return int(rows.size()); }
  int numIntVars() const;
  long numNonzeros() const;                   // distinct variables per row, summed
  std::vector<int> nlRows() const;            // rows with nonlinear terms
};

inline constexpr double kInfBound = 1e30;

Model readModel(const std::string& path);

// Nonlinear part of row r at x: value; when grad is given its gradient over
// the row's nlVars; when hess is given also the local Hessian (k x k,
// row-major, full). False when the value is not finite (outside the domain).
bool evalNonlinear(const Model& m, int r, const double* x, double* value, double* grad, double* hess);

// Whole row value (linear and nonlinear parts). False outside the domain.
bool evalRow(const Model& m, int r, const double* x, double* value);

}  // namespace minlp
