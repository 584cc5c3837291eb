// A context made by ZQ_new whose variables, constraints and residuals are
// set up by hand the way the definition calls leave them, for the tests of
// the result getters, which then fill the result fields as a solve would.
#pragma once

#include <string>

#include "api/context.h"
#include "zoquel.h"

inline constexpr double kInfBound = 1.7976931348623157e308;

class GettersModel {
 public:
  // n variables, m constraints and r residuals; a negative count leaves
  // that part of the model not added at all (0 adds it empty). Variables
  // are continuous and free, constraints free with structure type -1;
  // every value and multiplier is 0.
  GettersModel(int n, int m, int r);
  ~GettersModel();
  GettersModel(const GettersModel&) = delete;
  GettersModel& operator=(const GettersModel&) = delete;

  ZQ_context* zq() const { return zq_; }
  // Messages printed through the context's output routine since the last take.
  std::string takeLog();

  void setVar(int j, double lo, double up, int type, double x);
  void setCon(int i, double lo, double up, double value);

 private:
  ZQ_context* zq_ = nullptr;
  std::string log_;
};
