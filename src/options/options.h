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
  char* outdir;
  char* outname;
};

struct ZqEffectiveOptions {
  int algorithm;
  int hessopt;
  int linsolver;
};
