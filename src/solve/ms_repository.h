// The multistart repository: up to a fixed number of distinct feasible
// local solutions, best first, mirrored in the file "zoquel_mspoints.log"
// that is rewritten after every addition.
#pragma once

struct ZQ_context;

struct ZqMsRepository {
  int capacity;              // lowered to the count when a new slot cannot be had
  double save_tol;
  int write_flag;            // 1: rewrite the file after every addition
  int goal;                  // 0 minimise, 1 maximise, other: feasibility only
  int n;
  int m;
  int count;
  double* obj;               // [capacity]
  double* abs_feas;
  double* rel_feas;
  double* abs_opt;
  double* rel_opt;
  int* status;
  int* solve_no;
  int* written;              // work array of the writer
  double** points;           // [capacity] x of each point, [n] each
  double** lambdas;          // [capacity] multipliers of each point, [n + m] each
};

// NULL when capacity < 0, n <= 0 or m < 0. With a positive capacity the file
// is made afresh with its header only.
ZqMsRepository* MSREPconstruct(ZQ_context* zq, int capacity, int writeFlag, int goal, int n, int m,
                               double saveTol);
void MSREPdestruct(ZqMsRepository** rep);
void MSREPaddPoint(ZqMsRepository* rep, ZQ_context* zq, const double* x, const double* lambda, int status,
                   int solveNo, double obj, double absFeas, double relFeas, double absOpt, double relOpt);
void writeToFile(ZqMsRepository* rep, ZQ_context* zq);
