// The solve-statistics JSON file (out_jsoninfo) and the debug-options tree
// (debugoptionsname) of a solve, both cJSON documents held by the context
// for the duration of ZQ_solve.
#pragma once

struct ZQ_context;

// Creates the root object of the statistics document (zq->drv.json_root).
void zqCreateJSON(ZQ_context* zq);
// Adds the continuous solve's objects (not for a MIP), writes the document
// to out_jsonname or "zoquel_solve.json" (as given, not under outdir) and
// deletes it. A file that cannot be opened is not written.
void zqWriteJSON(ZQ_context* zq);
// Deletes the document without writing it.
void zqDiscardJSON(ZQ_context* zq);

// Reads and parses the file named by debugoptionsname into the tree; a file
// that cannot be opened gives an empty tree.
void zqLoadDebugOptions(ZQ_context* zq);
void zqFreeDebugOptions(ZQ_context* zq);

// Accessors of the tree by a path of one to three keys (case-insensitive);
// each falls back to the default when the tree or a key is missing.
void* getJsonSection1(const ZQ_context* zq, const char* k1);
void* getJsonSection2(const ZQ_context* zq, const char* k1, const char* k2);
void* getJsonSection3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3);
int getDebugOptionIntValue1(const ZQ_context* zq, const char* k1, int def);
int getDebugOptionIntValue2(const ZQ_context* zq, const char* k1, const char* k2, int def);
int getDebugOptionIntValue3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3, int def);
double getDebugOptionDoubleValue1(const ZQ_context* zq, const char* k1, double def);
double getDebugOptionDoubleValue2(const ZQ_context* zq, const char* k1, const char* k2, double def);
double getDebugOptionDoubleValue3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3, double def);
const char* getDebugOptionStringValue1(const ZQ_context* zq, const char* k1, const char* def);
const char* getDebugOptionStringValue2(const ZQ_context* zq, const char* k1, const char* k2, const char* def);
const char* getDebugOptionStringValue3(const ZQ_context* zq, const char* k1, const char* k2, const char* k3,
                                       const char* def);
