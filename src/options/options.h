// Option slots of a context.
#pragma once

struct ZqOptions {
  int outlev;
  int outmode;
  int outappend;
  int debug;
  char* outdir;
  char* outname;
};
