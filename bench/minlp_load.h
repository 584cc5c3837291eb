// Load of a parsed MINLP bench model into a context: bounds, types, the
// objective variable, linear terms as linear structure, and the nonlinear
// terms of every row in one evaluation callback with exact Jacobian and
// Hessian.
#pragma once

#include <memory>
#include <vector>

#include "minlp_reader.h"
#include "zoquel.h"

namespace minlp {

// What the callback's routines read; it must outlive the context.
struct CallbackData {
  const Model* model = nullptr;
  std::vector<int> rows;      // the callback's constraints (rows with nonlinear terms)
  std::vector<long> jacAt;    // first Jacobian entry of each of them
};

// Defines the model on an empty context (integer types only when `integers`)
// and returns the callback's data, or nullptr after a refused definition call
// (*rc then holds its code).
std::unique_ptr<CallbackData> loadModel(ZQ_context* zq, const Model& m, bool integers, int* rc);

}  // namespace minlp
