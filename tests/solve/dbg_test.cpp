/*
 * Solves once and prints x from two getters; 9 marks an array left unwritten.
 */
#include "solve/multistart_fixture.h"
TEST(Dbg, X){ ms_test::QuarticModel m; int rc=ZQ_solve(m.zq); double x[1]={9},x2[1]={9}; int st; double o; 
ZQ_get_var_primal_values_all(m.zq,x); ZQ_get_solution(m.zq,&st,&o,x2,nullptr); printf("rc=%d x=%g x2=%g n=%d\n", rc, x[0],x2[0],m.zq->app_n); }
