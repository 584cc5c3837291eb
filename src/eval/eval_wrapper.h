// The record a MIP method hands as user data to the continuous sub-problem
// of a feasibility problem (the feasibility pump, sub-problem kind 8; the
// fixed-integer feasibility problem, kind 9). The evaluation layer reads it
// to replace the sub-problem's objective by a distance objective.
#pragma once

#include <cstdint>

struct ZQ_context;

struct EvalWrapperType {
  int reserved0;
  int slackObj;            // S: the objective is the sum of the auxiliary variables
  int reserved2;
  int distance;            // D: the objective is the distance to the reference point
  int reserved4;
  int parentN;             // N: variables of the MIP model
  int parentM;             // M: constraints of the MIP model
  int64_t parentNnzJ;
  int64_t parentNnzH;
  int subN;                // K: variables of the sub-problem
  int subM;
  int64_t subNnzJ;
  int64_t subNnzH;         // Hessian entries of the sub-problem
  ZQ_context* parent;      // the context of the MIP being solved
  double* xRef;            // [parentN] reference point
};
