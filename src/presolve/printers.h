// Debugging listings of the host's problem, the presolved problem, and
// single constraints and variables as the presolve sees them, in an LP-like
// text format (objective, "Subject To", "Bounds", "End"). Text goes through
// the context's output, or into a file through a stream of its own.
#pragma once

#include <cstdio>

struct ZQ_context;

// Where a listing goes: the context's output, or a file when given.
struct ZqListing {
  ZQ_context* zq;
  FILE* file;
};

void listingPrintf(const ZqListing& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

struct ZqListingFlags {
  int useNames;
  int withValues;
  int withMultipliers;
  int withFeasibility;
  int withTags;
};

void printAppProblem(ZQ_context* zq, int useNames, int withValues, int withMultipliers, int withFeasibility,
                     int withTags);
void printPreProblem(ZQ_context* zq, int useNames, int withValues, int withMultipliers, int withFeasibility,
                     int withTags);
// The same listings written into the file at path (created or truncated);
// 0, or -1 when the file cannot be opened.
int writeAppProblem(ZQ_context* zq, const char* path, int useNames, int withValues, int withMultipliers,
                    int withFeasibility, int withTags);
int writePreProblem(ZQ_context* zq, const char* path, int useNames, int withValues, int withMultipliers,
                    int withFeasibility, int withTags);

// The objective line: goal (1 max), type (1 linear: its terms; otherwise the
// gradient entry of every variable), n entries of grad, the host index of
// each entry (NULL: the entry's own), the value printed with withValues.
void printObjective(const ZqListing& out, const ZqListingFlags& f, int goal, int type, int n, const double* grad,
                    const int* toHost, double value);
void printAppObjective(const ZqListing& out, const ZqListingFlags& f);
void printPreObjective(const ZqListing& out, const ZqListingFlags& f);
void printAppConstraints(const ZqListing& out, const ZqListingFlags& f);
void printPreConstraints(const ZqListing& out, const ZqListingFlags& f);
void printAppVariables(const ZqListing& out, const ZqListingFlags& f);
void printPreVariables(const ZqListing& out, const ZqListingFlags& f);
// One host constraint line (nothing for a constraint without entries).
void printConstraint(const ZqListing& out, int con, const ZqListingFlags& f);
// One host constraint on its own: its line, the bound lines of its
// variables and the sum of coefficient times value over its linear terms.
void printAppConstraint(const ZqListing& out, int con, const ZqListingFlags& f);
// The same for host constraint con in the presolved problem; a constraint
// the presolve removed, or one without entries there, is reported as such.
void printPreConstraint(const ZqListing& out, int con, const ZqListingFlags& f);
// One bound line.
void printVariable(const ZqListing& out, const char* name, double lo, double up, int withValue, double value,
                   int withMultiplier, double multiplier);
// The bound line of host variable var, or of presolved variable var.
void printAppVariable(const ZqListing& out, int var, const ZqListingFlags& f);
void printPreVariable(const ZqListing& out, int var, const ZqListingFlags& f);
// One linear term: " + " or " - ", the magnitude unless it is 1, the name.
void printLinearTerm(const ZqListing& out, double coef, const char* name);
// One constraint line in the presolve's view (row store, presolve bounds,
// removed variables skipped), to the context's output; nothing without a
// presolve record.
void printPresolvingConstraint(ZQ_context* zq, int con, int withTag);
// Every constraint the presolve has not removed, in that view.
void printPresolvingConstraints(ZQ_context* zq, int withTag);
// Every constraint not removed that holds variable var, each followed by the
// presolve bounds of its variables that are not removed.
void printPresolvingVariableConstraints(ZQ_context* zq, int var, int withTag);
void printCompConstraint(const ZqListing& out, int pair, const ZqListingFlags& f);
void printConstraintSection(const ZqListing& out);
void printBoundsSection(const ZqListing& out);
void printEnd(const ZqListing& out);

const char* getConTypeString(int type);
// Range of the entries equal to key in a sorted array: 0 found (*first and
// *last one past), 1 empty array, 2 not found.
int findSortedArrayStartEnd(const int* values, int count, int key, int* first, int* last);
// The entries of presolved constraint con in the constraint indices of the
// presolved Jacobian, sorted by constraint (count entries): the same search.
int findPreConstraintStart(const int* jacCons, int count, int con, int* first, int* last);
int getVarAppIndexFromPreIndex(const ZQ_context* zq, int preIndex);
int getConAppIndexFromPreIndex(const ZQ_context* zq, int preIndex);
