// The map from presolved constraint rows back to the host's constraints.
#pragma once

struct ZQ_context;

// (Re)allocates *map with pre_m ints and fills it with -1; then for every
// host constraint i with presolved row j >= 0 sets map[j] = i, and for a
// range constraint (bound type 3) split into a second presolved row j2 >= 0
// also map[j2] = i. Rows that belong to no host constraint keep -1.
void getPreAppConIndex(ZQ_context* zq, int** map);

// The same on explicit arrays: conIndex, rangeIndex and bndType have app_m
// entries (rangeIndex and bndType may be NULL: no split rows); map has pre_m.
// Presolved rows outside [0, pre_m) are ignored.
void zqFillPreAppConIndex(int app_m, const int* conIndex, const int* rangeIndex,
                          const int* bndType, int pre_m, int* map);
