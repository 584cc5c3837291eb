// Option slots of a context and the effective copies that the solve driver
// resolves from them.
#pragma once

struct ZQ_context;

struct ZqOptions {
  int outlev;
  int outmode;
  int outappend;
  int debug;
  int algorithm;
  int hessopt;
  int linsolver;
  int cg_precond;
  int bar_linsys_storage;
  int honorbnds;
  int ms_seed;
  double bndrange;
  int gradopt;               // 1 exact gradients, 2 forward, 3 central differences, 4, 5 host-side
  int datacheck;             // check the problem definition's index arrays
  int presolve;
  double feastol;
  double feastolabs;
  char* blasoptionlib;
  char* outdir;
  char* cplexlibname;
  char* dravixlibname;
  char* tuner_optionsfile;
  char* outname;
  char* out_csvname;
  char* out_jsonname;
  char* debugoptionsname;
};

struct ZqEffectiveOptions {
  int algorithm;
  int hessopt;
  int linsolver;
  int honorbnds;
  int blasoption;
  int bar_initpt;
  int bar_murule;
  double initpenalty;
};

// Sets every option slot to its default; string options become unset.
void zqlSetDefaultOptions(ZQ_context* zq);
// Releases every string option of the context.
void zqlFreeStringOptions(ZQ_context* zq);
