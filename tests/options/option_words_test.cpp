// Option values by their words: the compile-time lookup gives the value that
// a row's word stands for, through names, aliases and second spellings.
#include "options/option_rows.h"

// Evaluated by the compiler: a wrong value stops the build of the tests;
// tests/fixtures/compile_fail/opt_word.cpp shows that unknown names and
// words do not compile.
static_assert(optWord("hessopt", "auto") == 0);
static_assert(optWord("hessopt", "lbfgs") == 6);
static_assert(optWord("hessopt", "gauss_newton") == 7);
static_assert(optWord("honorbnds", "auto") == -1);       // rows whose first word is not 0
static_assert(optWord("honorbnds", "initpt") == 2);
static_assert(optWord("bar_linsys_storage", "lowmem") == 1);  // an empty entry keeps its value
static_assert(optWord("bar_penaltycons", "none") == 0);  // a repeated word: its first value
static_assert(optWord("bar_penaltycons", "equalities") == 3);
