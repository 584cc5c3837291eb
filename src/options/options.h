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
  char* blasoptionlib;
  int blasoption;  // linear-algebra kernels: BLAS back end (-1 auto, 0 .. 4)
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
  int blasoption;  // linear-algebra kernels: BLAS back end in force
  int algorithm;
  int hessopt;
  int linsolver;
  int honorbnds;
};

// Sets every option slot to its default; string options become unset.
void zqlSetDefaultOptions(ZQ_context* zq);
// Releases every string option of the context.
void zqlFreeStringOptions(ZQ_context* zq);
