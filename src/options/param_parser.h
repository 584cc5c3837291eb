// The option-line parser: applies one option setting, already split into
// words, to a context. Word 0 names the option (any name the parser knows:
// main names, aliases, second spellings, deprecated names), the other words
// carry the value. Shared by the options-file reader, the tuner-file reader
// and the setters by name.
//
// The parser's rows are built at compile time from the option table; only
// where the parser differs from the table (maxima, value words, which second
// names it accepts) does it keep data of its own, in param_parser.cpp.
#pragma once

#include <cstddef>

struct ZQ_context;
struct ZqOptDesc;
struct ZqOptName;

constexpr char zqLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Equality of option names and value words without regard to case (ASCII),
// usable in constant expressions.
constexpr bool zqNameEqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (zqLowerAscii(*a) != zqLowerAscii(*b)) return false;
  return *a == *b;
}
struct ZqOptions;

inline constexpr int kParseNormal = 0;
inline constexpr int kParseTuner = 1;

// Kind of the option a line matched.
inline constexpr int kParseKindNone = 0;
inline constexpr int kParseKindInt = 1;  // also a deprecated name without effect
inline constexpr int kParseKindDouble = 2;
inline constexpr int kParseKindString = 3;

// Results of zqParseLine.
inline constexpr int kParseHandled = 1;
inline constexpr int kParseRefused = -1;
inline constexpr int kParseUnknown = -3;

// Row properties.
enum : unsigned {
  kRowMain = 1u << 0,       // the option's own name as the options file writes it
  kRowSlotAlias = 1u << 1,  // an alias row of the table with an identifier of its own (par_*)
  kRowNameAlias = 1u << 2,  // another name of the option (barrule, pivot, feastolabs)
  kRowWarn = 1u << 3,       // prints a deprecation warning as soon as the name matches
};

struct ZqParseRow {
  const char* name;    // name matched against word 0
  int row;             // index in kOptTable of the option the row sets
  int type;            // kOptInt, kOptDouble or kOptString
  unsigned flags;      // kRow* bits
  int max;             // integer rows: maximum accepted for a number, 0 none
  int first;           // value of the first value word
  const char* words;   // '|'-separated value words ("" none; an empty entry is a value without a word)
  int nwords;          // number of entries of `words` that count
  const char* extra;   // words that continue the list after those entries ("" none)
  const char* words2;  // a second list, first value 0 (presolve); "" none
};

// The row called `name` (without regard to case), or NULL.
const ZqParseRow* zqParseRowByName(const char* name);
// Every row, integer rows first, then string and double rows.
const ZqParseRow* zqParseRows(std::size_t* count);
// The setters and getters by name that do not know a parser row's name,
// though the options files and ZQ_set_int/char/double_param_by_name do:
// kByNameNotGeneric for ZQ_set_param_by_name, kByNameNotGetter for the
// integer getter by name. 0 for every other name.
inline constexpr unsigned kByNameNotGeneric = 1u << 0;
inline constexpr unsigned kByNameNotGetter = 1u << 1;
unsigned zqByNameGaps(const char* name);
// The table row of the option a parser row sets.
const ZqOptDesc& zqParseRowOption(const ZqParseRow& r);
// The main parser row of the option at table row `row`, or NULL when the
// option has no parser row.
const ZqParseRow* zqParseMainRow(int row);

// Value of a value word of an integer row (first match, without regard to
// case, over the row's lists); false when no word matches.
bool zqParseWordValue(const ZqParseRow& r, const char* word, int* value);
// Every value word of an integer row in the order the parser tries them
// (a word may come twice: the first one wins), with the value each entry
// gives; f(text, len, value) returns true to stop.
void zqParseEachWord(const ZqParseRow& r, bool (*f)(const char* text, std::size_t len, int value, void* user),
                     void* user);
// The value word that stands for `value` and reads back as `value`, or NULL
// with *len 0.
const char* zqParseWordFor(const ZqParseRow& r, int value, std::size_t* len);

// Prints the warning that the row's name is deprecated, naming the option's
// main name.
void zqParsePrintDeprecation(ZQ_context* zq, const ZqParseRow& r);

// A double option value that is not a number (NaN) is refused like a value
// that does not read as a number: prints the parser's message for option
// `name` at `line` (-1 outside a file) and answers true.
bool zqParseRefuseNaN(ZQ_context* zq, const char* name, double value, int line);
// The retired name (direct, iprint, nout, shiftinit, initpt), or NULL.
const ZqOptName* zqParseRetiredName(const char* name);

// Applies one line: words[0 .. count-1], count >= 1. line < 0 selects the
// message forms of the setters by name. Sets *kind and returns
// kParseHandled, kParseRefused or kParseUnknown. The caller holds the context
// mutex. Allocation failures of a string option unwind to the running entry.
int zqParseLine(ZQ_context* zq, int line, int count, char** words, int mode, int* kind);
