// Option defaults.
#include <initializer_list>

#include "api/context.h"
#include "runtime/alloc.h"

void zqlSetDefaultOptions(ZQ_context* zq) {
  zqlFreeStringOptions(zq);
  zq->opt = ZqOptions{};
  zq->opt.outlev = 2;
  zq->opt.bndrange = 1e20;
}

void zqlFreeStringOptions(ZQ_context* zq) {
  for (char** s : {&zq->opt.blasoptionlib, &zq->opt.outdir, &zq->opt.cplexlibname, &zq->opt.dravixlibname,
                   &zq->opt.tuner_optionsfile, &zq->opt.outname, &zq->opt.out_csvname, &zq->opt.out_jsonname,
                   &zq->opt.debugoptionsname})
    zql_free_char(s);
}
