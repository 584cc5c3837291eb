// Multistart clustering: the start and final point of every local solve,
// the grouping of final results into distinct solutions, the test that
// rejects a start point near a known solution (single linkage and logistic
// models), the models' training and the rule-based stop test.
#pragma once

struct ZQ_context;
struct ZqMsRepository;

struct ZqMsRegressionModel {
  int dim;
  int label;                 // cluster id the model recognises
  double* w;                 // [dim]
  double* scale;             // [dim]
};

struct ZqMsCluster {
  int period;                // tests between two radius adjustments
  int tests;
  int saved_points;          // repository count seen by the last test
  int start_count;
  int final_count;
  int capacity;
  int window_rejections;
  int singletons;
  int distinct;
  int storage_on;
  int models;
  int model_limit;
  int min_class;
  int retrain_period;
  double prob_threshold;
  int p;                     // variables used by the features: min(pre_n, n)
  int n;
  double** start_x;          // [capacity] each [n], made on first use
  double* start_obj;
  double* start_feas;
  double* final_obj;
  double* final_feas;
  double* weight;
  int* cluster_id;
  double radius;
  ZqMsRepository* rep;
  ZqMsRegressionModel* model;  // [model_limit]
};

// The training data of one logistic model (user parameters of the training
// callbacks).
struct ZqMsTrainingData {
  int dim;
  int samples;
  double lambda;             // regularisation weight
  const double* features;    // [samples * dim], row by row
  const double* labels;      // [samples], 1 or 0
  double* prob;              // [samples] work
};

ZqMsCluster* MSCluster_construct(ZQ_context* zq, ZqMsRepository* rep);
void MSCluster_destruct(ZqMsCluster** rec);
int MSCluster_storeStartingPointInfo(ZQ_context* zq, ZqMsCluster* rec, const double* x, const double* c,
                                     double obj);
void MSCluster_storeFinalPointInfo(ZQ_context* zq, ZqMsCluster* rec, int slot, const double* x, double obj,
                                   double absFeas);
int MSCluster_isPointClustered(ZQ_context* zq, ZqMsCluster* rec, const double* x, const double* c, double obj);
void MSCluster_updateRegressionModels(ZQ_context* zq, ZqMsCluster* rec);
bool MSCluster_checkTerminationRule(ZQ_context* zq, ZqMsCluster* rec, int k, double threshold);

// Objective and gradient of the training problem.
struct ZQ_cb;
struct ZQ_eval_request;
struct ZQ_eval_result;
int callbackEvalF(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
int callbackEvalG(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
