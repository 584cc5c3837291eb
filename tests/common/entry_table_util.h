// The table of the interface entries that take a context, shared by the
// tests that call every entry: with a NULL context, with zero counts and NULL
// arrays, and in random sequences. Each entry draws its arguments from a
// ZqArgs source. A test checks the table against the declarations of the
// public header, so that a new entry cannot be left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zoquel.h"

// Where the entries of the table take their arguments from: counts and
// indices, doubles, arrays, strings, buffers, callback handles and routines.
class ZqArgs {
 public:
  virtual ~ZqArgs() = default;
  virtual int i() = 0;
  virtual size_t sz() = 0;
  virtual double d() = 0;
  virtual int* ip() = 0;
  virtual int64_t* lp() = 0;
  virtual double* dp() = 0;
  virtual char* cp() = 0;
  virtual const char** sp() = 0;
  virtual int len() = 0;
  virtual char** bp() = 0;
  virtual ZQ_cb* cb() = 0;
  virtual ZQ_cb** cbp() = 0;
  virtual ZQ_eval_callback routine() = 0;
};

// Zero counts and indices, NULL arrays and routines.
class ZqZeroArgs : public ZqArgs {
 public:
  int i() override { return 0; }
  size_t sz() override { return 0; }
  double d() override { return 0.0; }
  int* ip() override { return nullptr; }
  int64_t* lp() override { return nullptr; }
  double* dp() override { return nullptr; }
  char* cp() override { return nullptr; }
  const char** sp() override { return nullptr; }
  int len() override { return 0; }
  char** bp() override { return nullptr; }
  ZQ_cb* cb() override { return nullptr; }
  ZQ_cb** cbp() override { return nullptr; }
  ZQ_eval_callback routine() override { return nullptr; }
};

struct ZqEntry {
  const char* name;
  double (*call)(ZQ_context* zq, ZqArgs& args);  // the entry's result as a double
};

// Every entry of include/zoquel.h that takes a context.
extern const ZqEntry kZqEntries[];
extern const size_t kZqNumEntries;

// The entries of the header that are not in the table, because they take no
// context: creation, release (the caller's handle) and the release string.
extern const char* const kZqEntriesWithoutContext[];
extern const size_t kZqNumEntriesWithoutContext;
