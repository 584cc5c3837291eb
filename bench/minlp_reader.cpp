// The JuMP subset reader and the exact evaluation of its expressions (see
// minlp_reader.h). Statements are one a line, as these files write them.
#include "minlp_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace minlp {

// Binaries count as integers here.
int Model::numIntVars() const {
  return int(std::count_if(type.begin(), type.end(), [](int t) { return t != kContinuous; }));
}

// Counts distinct variables per row, so one with both a linear and a nonlinear part counts once.
long Model::numNonzeros() const {
  long n = 0;
  for (const Row& r : rows) n += long(r.vars.size());
  return n;
}

// Ascending row numbers. The loader takes this order as the order of its callback's constraints.
std::vector<int> Model::nlRows() const {
  std::vector<int> out;
  for (int r = 0; r < numRows(); ++r)
    if (!rows[size_t(r)].nl.empty()) out.push_back(r);
  return out;
}

namespace {

// Text of blanks alone gives an empty string. The cast to unsigned char matters because isspace is
// undefined for negative char values, as in UTF-8 text.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string noSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// A string shorter than p compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Reads one file into a Model. run collects statements, block unrolls the loops as text, and
// statement passes each call to its handler. Constraints are parsed into m_.nodes and then split
// by collect into linear terms, constant and nonlinear terms. finish settles the bounds and the
// Hessian pattern. Anything outside the subset ends in a ReadError.
class Reader {
 public:
  Reader(const std::string& path, Model& m) : path_(path), m_(m) {}

  void run() {
    std::ifstream in(path_);
    if (!in) throw ReadError(path_ + ": cannot open the file");
    std::string raw;
    std::vector<Line> lines;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      const std::string s = trim(raw);
      if (s.empty() || s[0] == '#') continue;
      // Set before the split, so that a bracket error reports this line.
      line_ = number;
      // A closing ';' leaves an empty last piece, which is dropped.
      for (const std::string& piece : splitTop(s, ';'))
        if (!piece.empty()) lines.push_back({number, piece});
    }
    block(lines, 0, lines.size());
    if (!haveObjective_) fail("no @objective(m, Min, objvar) or @objective(m, Max, objvar) in the file");
    finish();
  }

 private:
  struct Line {
    int number;
    std::string text;
  };

  [[noreturn]] void fail(const std::string& what) const {
    throw ReadError(path_ + ":" + std::to_string(line_) + ": " + what);
  }

  // The statements [from, to) of lines, a loop's body repeated for every
  // value of its index.
  void block(const std::vector<Line>& lines, size_t from, size_t to) {
    // Runs plain statements directly and calls itself for loop bodies, so nesting needs no extra
    // state.
    for (size_t k = from; k < to; ++k) {
      line_ = lines[k].number;
      const std::string& s = lines[k].text;
      if (s == "end") fail("'end' without a loop");
      if (!isLoopHead(s)) {
        statement(s);
        continue;
      }
      std::string var;
      const std::vector<long> values = loopRange(s, &var);
      // The matching end.
      size_t close = k + 1;
      // Counts nested loop heads up and 'end' statements down, so that the outer loop doesn't stop
      // at an inner loop's 'end'.
      for (int depth = 1; close < to; ++close) {
        if (isLoopHead(lines[close].text)) ++depth;
        else if (lines[close].text == "end" && --depth == 0) break;
      }
      if (close >= to) fail("loop without its 'end': " + s);
      for (const long v : values) {
        // Each pass gets a fresh copy with the index already replaced, nested loop heads included,
        // so an inner range may depend on the outer index. The copied line numbers keep error
        // messages pointing at the file. An empty range skips the body.
        std::vector<Line> body(lines.begin() + long(k) + 1, lines.begin() + long(close));
        for (Line& b : body) b.text = substitute(b.text, var, v);
        block(body, 0, body.size());
      }
      // Continues at the loop's 'end', which the increment then steps over.
      k = close;
    }
  }

  static bool isLoopHead(const std::string& s) { return startsWith(s, "for ") || startsWith(s, "for("); }

  // "for k in RANGE" (or "=", "∈"): the index name and its values.
  std::vector<long> loopRange(const std::string& s, std::string* var) const {
    std::string rest = trim(s.substr(3));
    if (!rest.empty() && rest[0] == '(') fail("loops over tuples not supported: " + s);
    size_t e = 0;
    while (e < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[e])) || rest[e] == '_')) ++e;
    *var = rest.substr(0, e);
    if (var->empty() || std::isdigit(static_cast<unsigned char>((*var)[0]))) fail("loop index missing: " + s);
    rest = trim(rest.substr(e));
    if (startsWith(rest, "in ") || startsWith(rest, "in[")) rest = trim(rest.substr(2));
    else if (startsWith(rest, "=")) rest = trim(rest.substr(1));
    else if (startsWith(rest, "\xe2\x88\x88")) rest = trim(rest.substr(3));
    else fail("loop form not supported: " + s);
    const std::string r = noSpace(rest);
    std::vector<long> out;
    // "x_Idx" stands for the stored list of family x, so lists_ is looked up without the suffix.
    if (r.size() > 4 && r.compare(r.size() - 4, 4, "_Idx") == 0) {
      const auto it = lists_.find(r.substr(0, r.size() - 4));
      if (it == lists_.end()) fail("index list " + r + " not given before the loop");
      out.assign(it->second.begin(), it->second.end());
      return out;
    }
    // An explicit list. Searching for the bracket handles both spellings: "[1,3]" and "Any[1,3]"
    // both leave "1,3".
    if (startsWith(r, "[") || startsWith(r, "Any[")) {
      if (r.back() != ']') fail("loop range not supported: " + rest);
      const std::string inner = r.substr(r.find('[') + 1, r.size() - r.find('[') - 2);
      if (!inner.empty())
        for (const std::string& c : splitTop(inner, ',')) out.push_back(integer(c));
      return out;
    }
    // Either first:last or first:step:last, so the last bound is parts.back() in both forms.
    const std::vector<std::string> parts = splitTop(r, ':');
    if (parts.size() < 2 || parts.size() > 3) fail("loop range not supported: " + rest);
    const long a = integer(parts[0]), b = integer(parts.back());
    const long step = parts.size() == 3 ? integer(parts[1]) : 1;
    if (step == 0) fail("loop step 0: " + rest);
    if ((b - a) / step > 10000000) fail("loop range too long: " + rest);
    // The last value is included if the step reaches it: 5:-2:1 gives 5, 3, 1. A range running
    // against its step, such as 5:1, gives no values.
    for (long v = a; step > 0 ? v <= b : v >= b; v += step) out.push_back(v);
    return out;
  }

  // Every identifier var in s replaced by the value.
  static std::string substitute(const std::string& s, const std::string& var, long value) {
    std::string text = std::to_string(value);
    // A negative value is bracketed, so that with k = -2 the text "3-k" becomes "3-(-2)".
    if (value < 0) text.insert(0, 1, '(').push_back(')');
    std::string out;
    size_t k = 0;
    while (k < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[k]);
      if (std::isalpha(c) || c == '_') {
        // Takes the whole identifier before comparing, so index k changes x[k] but not a name like
        // kk. Dots are included, which keeps JuMP.set_start_value in one piece.
        size_t e = k;
        while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_' || s[e] == '.')) ++e;
        const std::string id = s.substr(k, e - k);
        out += id == var ? text : id;
        k = e;
      } else if (std::isdigit(c)) {
        // A number (with its exponent part) stays as it is.
        size_t e = k;
        // Consumes the exponent with its sign, so the e of 2e-3 isn't taken for a loop index
        // called e.
        while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '.' ||
                                ((s[e] == '+' || s[e] == '-') && (s[e - 1] == 'e' || s[e - 1] == 'E'))))
          ++e;
        out += s.substr(k, e - k);
        k = e;
      } else {
        out += s[k++];
      }
    }
    return out;
  }

  // Integer arithmetic of an index: numbers, + - * and brackets.
  long integer(const std::string& s) const {
    // Evaluates with the three mutually recursive routines below. Text left over after the sum is
    // an error, so 4/2 is refused.
    const std::string t = noSpace(s);
    size_t p = 0;
    const long v = intSum(t, p);
    if (p != t.size()) fail("index not an integer expression: '" + s + "'");
    return v;
  }
  // Works from left to right: 7-2-1 is 4. The position p is shared by reference and ends behind
  // the text that was used.
  long intSum(const std::string& t, size_t& p) const {
    long v = intProduct(t, p);
    while (p < t.size() && (t[p] == '+' || t[p] == '-')) {
      const char op = t[p++];
      const long w = intProduct(t, p);
      v = op == '+' ? v + w : v - w;
    }
    return v;
  }
  long intProduct(const std::string& t, size_t& p) const {
    long v = intUnary(t, p);
    while (p < t.size() && t[p] == '*') {
      ++p;
      v *= intUnary(t, p);
    }
    return v;
  }
  // Signs may be stacked, and an opening bracket restarts at intSum, which must stop at the
  // matching ')'.
  long intUnary(const std::string& t, size_t& p) const {
    if (p < t.size() && t[p] == '-') return -intUnary(t, ++p);
    if (p < t.size() && t[p] == '+') return intUnary(t, ++p);
    if (p < t.size() && t[p] == '(') {
      const long v = intSum(t, ++p);
      if (p >= t.size() || t[p] != ')') fail("index not an integer expression: '" + t + "'");
      ++p;
      return v;
    }
    const size_t start = p;
    while (p < t.size() && std::isdigit(static_cast<unsigned char>(t[p]))) ++p;
    // Refuses a missing number and one of more than 15 digits, so that a literal stays within a
    // 64-bit long.
    if (p == start || p - start > 15) fail("index not an integer expression: '" + t + "'");
    return std::atol(t.substr(start, p - start).c_str());
  }

  // "x[2 + 1]" as the variable's name "x[3]".
  std::string canonicalRef(const std::string& s) const {
    const std::string t = noSpace(s);
    const size_t br = t.find('[');
    // A name without an index, such as objvar, is its own key.
    if (br == std::string::npos) return t;
    if (t.back() != ']') fail("variable reference not supported: " + s);
    std::string out = t.substr(0, br) + "[";
    // Every index is evaluated separately: "x[1, 1+1]" becomes "x[1,2]". Declarations and
    // references must agree on this spelling, since byName_ is searched by text.
    const std::vector<std::string> idx = splitTop(t.substr(br + 1, t.size() - br - 2), ',');
    for (size_t k = 0; k < idx.size(); ++k) {
      if (k > 0) out.push_back(',');
      out.append(std::to_string(integer(idx[k])));
    }
    return out + "]";
  }

  void statement(const std::string& s) {
    const std::string flat = noSpace(s);
    if (flat == "usingJuMP") return;
    if (flat == "m=Model()") {
      haveModel_ = true;
      return;
    }
    if (!haveModel_) fail("statement before m = Model(): " + s);
    const size_t eq = flat.find("_Idx=Any[");
    // Skips the 9 characters of "_Idx=Any[". The closing bracket stays on the body, and indexList
    // removes it.
    if (eq != std::string::npos && flat.back() == ']') return indexList(flat.substr(0, eq), flat.substr(eq + 9));
    static const char* kCalls[] = {"@variable(",        "@constraint(",      "@NLconstraint(",
                                   "@objective(",       "set_lower_bound(",  "set_upper_bound(",
                                   "set_start_value(",  "JuMP.set_start_value("};
    for (const char* c : kCalls) {
      const std::string call = c;
      if (!startsWith(s, call)) continue;
      if (s.back() != ')') fail("statement not closed on its line: " + s);
      // Strips the call's name and its outer brackets, leaving the arguments to be split at
      // top-level commas.
      const std::vector<std::string> args = splitArgs(s.substr(call.size(), s.size() - call.size() - 1));
      if (call == "@variable(") return variable(args);
      if (call == "@constraint(") return constraint(args, false);
      if (call == "@NLconstraint(") return constraint(args, true);
      if (call == "@objective(") return objective(args);
      // The search matches both spellings of the start value call. After it, the two bound calls
      // are all that remains of the table.
      if (call.find("set_start_value(") != std::string::npos) return startValue(args);
      return bound(args, call == "set_lower_bound(");
    }
    fail("statement outside the supported subset: " + s);
  }

  // Arguments split at the commas outside brackets.
  std::vector<std::string> splitArgs(const std::string& s) const { return splitTop(s, ','); }

  // s split at the separators outside brackets, each part trimmed.
  std::vector<std::string> splitTop(const std::string& s, char sep) const {
    // Round and square brackets share one depth count. The last part is added even when empty, so
    // the result has at least one element: "m, x[1,2] <= 3" gives "m" and "x[1,2] <= 3".
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
      if (c == '(' || c == '[') ++depth;
      if (c == ')' || c == ']') --depth;
      if (depth < 0) fail("unbalanced brackets");
      if (c == sep && depth == 0) {
        out.push_back(trim(cur));
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (depth != 0) fail("unbalanced brackets");
    out.push_back(trim(cur));
    return out;
  }

  double number(const std::string& s) const {
    const std::string t = trim(s);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text has to be one finite number. Trailing characters, "Inf" and "NaN" are
    // refused.
    if (t.empty() || *end != '\0' || !std::isfinite(v)) fail("not a number: '" + t + "'");
    return v;
  }

  void indexList(const std::string& fam, const std::string& body) {
    if (fam != "x" && fam != "b" && fam != "i") fail("index list of an unknown family: " + fam + "_Idx");
    if (lists_.count(fam)) fail("index list " + fam + "_Idx given twice");
    std::vector<int> idx;
    const std::string inner = body.substr(0, body.size() - 1);
    for (const std::string& c : splitArgs(inner)) {
      const double v = number(c);
      // The upper limit keeps the conversion to int in range.
      if (v != std::floor(v) || v < 0 || v > 1e9) fail("index not a non-negative integer: " + c);
      idx.push_back(int(v));
    }
    lists_[fam] = idx;
  }

  // Appends to all the per-variable arrays together, because the index j has to be valid in each.
  // Variables start free, and loSet_ records that no lower bound was declared yet.
  int newVar(const std::string& name, int type) {
    if (byName_.count(name)) fail("variable " + name + " declared twice");
    const int j = m_.numVars();
    byName_[name] = j;
    m_.varNames.push_back(name);
    m_.lo.push_back(-kInfBound);
    m_.up.push_back(kInfBound);
    m_.type.push_back(type);
    loSet_.push_back(false);
    return j;
  }

  void variable(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3 || args[0] != "m") fail("@variable form not supported");
    int type = kContinuous;
    if (args.size() == 3) {
      if (args[2] == "Int") type = kInteger;
      else if (args[2] == "Bin") type = kBinary;
      else fail("variable tag not supported: " + args[2]);
    }
    // Split the declaration at its comparison operators.
    const std::string d = noSpace(args[1]);
    std::vector<std::string> parts, ops;
    size_t p = 0;
    // Cuts "0<=x[x_Idx]<=5" into parts "0", "x[x_Idx]", "5" and two operators. The extra increment
    // skips the '=' of an operator already taken.
    for (size_t k = 0; k + 1 < d.size(); ++k) {
      if ((d[k] == '<' || d[k] == '>') && d[k + 1] == '=') {
        parts.push_back(d.substr(p, k - p));
        ops.push_back(d.substr(k, 2));
        p = k + 2;
        ++k;
      }
    }
    parts.push_back(d.substr(p));
    // Position of the part that names the variable, 1 in the example above. The other parts have
    // to be numbers.
    int refAt = -1;
    for (size_t k = 0; k < parts.size(); ++k)
      if (parts[k] == "objvar" || parts[k].find('[') != std::string::npos) refAt = int(k);
    if (refAt < 0 || parts.size() > 3) fail("@variable declaration not supported: " + args[1]);
    double lo = -kInfBound, up = kInfBound;
    bool loSet = false;
    for (size_t k = 0; k < ops.size(); ++k) {
      // ops[k] sits between parts[k] and parts[k + 1].
      const bool refLeft = int(k) == refAt;
      const std::string other = refLeft ? parts[k + 1] : parts[k];
      // Both operators must touch the variable, which rules out a form like x[x_Idx]<=3<=4.
      if (int(k) != refAt && int(k + 1) != refAt) fail("@variable declaration not supported: " + args[1]);
      const double v = number(other);
      // A bound is an upper one if the variable is on the small side. x<=5 has the variable left
      // of "<=", and 5>=x has it right of ">=": both give up = 5. For 0<=x the two tests differ,
      // so 0 becomes the lower bound.
      const bool upper = (ops[k] == "<=") == refLeft;
      if (upper) up = v;
      else {
        lo = v;
        loSet = true;
      }
    }
    const std::string ref = parts[size_t(refAt)];
    std::vector<int> made;
    if (ref == "objvar") {
      if (m_.objVar >= 0) fail("objvar declared twice");
      if (type != kContinuous) fail("objvar must be continuous");
      m_.objVar = newVar("objvar", kContinuous);
      made.push_back(m_.objVar);
    } else {
      const size_t br = ref.find('[');
      const std::string fam = ref.substr(0, br);
      if (fam != "x" && fam != "b" && fam != "i") fail("variable family not supported: " + fam);
      if (ref != fam + "[" + fam + "_Idx]") fail("variable family must run over " + fam + "_Idx: " + ref);
      if (!lists_.count(fam)) fail("index list " + fam + "_Idx not given before " + ref);
      // Without a tag the family decides: b is binary, i integer, x continuous. An explicit tag
      // takes precedence.
      if (args.size() == 2) type = fam == "b" ? kBinary : fam == "i" ? kInteger : kContinuous;
      for (int k : lists_[fam]) made.push_back(newVar(fam + "[" + std::to_string(k) + "]", type));
    }
    for (int j : made) {
      // One declaration gives the same bounds to every variable of the family. Later bound
      // statements can change single ones.
      m_.lo[size_t(j)] = lo;
      m_.up[size_t(j)] = up;
      loSet_[size_t(j)] = loSet;
    }
  }

  int varRef(const std::string& s) const {
    const auto it = byName_.find(canonicalRef(s));
    if (it == byName_.end()) fail("unknown variable: " + s);
    return it->second;
  }

  // Overwrites what the declaration set. A lower bound is also marked as declared, so that finish
  // doesn't replace it by 0 for an integer.
  void bound(const std::vector<std::string>& args, bool lower) {
    if (args.size() != 2) fail("bound statement form not supported");
    const int j = varRef(args[0]);
    const double v = number(args[1]);
    if (lower) {
      m_.lo[size_t(j)] = v;
      loSet_[size_t(j)] = true;
    } else {
      m_.up[size_t(j)] = v;
    }
  }

  // A start value: the variable must exist; the bench starts from its own
  // points.
  void startValue(const std::vector<std::string>& args) {
    if (args.size() != 2) fail("set_start_value form not supported");
    // Called for their checks: an unknown variable or a malformed number still stops the read.
    varRef(args[0]);
    number(args[1]);
  }

  // The objective must be the variable objvar, declared earlier. Its defining expression sits in
  // an ordinary constraint, which is why the Model needs just objVar and a direction.
  void objective(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "m" || (args[1] != "Min" && args[1] != "Max") || args[2] != "objvar" ||
        m_.objVar < 0)
      fail("only @objective(m, Min, objvar) and @objective(m, Max, objvar) are supported");
    if (haveObjective_) fail("a second @objective");
    haveObjective_ = true;
    m_.maximise = args[1] == "Max";
  }

  // ---- expressions ----
  int node(Op op, double value = 0.0, int a = -1, int b = -1, int var = -1) {
    // Nodes refer to their children by index rather than by pointer, since m_.nodes may reallocate
    // as it grows.
    Node n;
    n.op = op;
    n.value = value;
    n.a = a;
    n.b = b;
    n.var = var;
    m_.nodes.push_back(n);
    return int(m_.nodes.size()) - 1;
  }

  // Evaluates subtree k if it holds no variable, otherwise returns false without setting *v. The
  // result may be infinite or NaN, as for log(0), so callers that need more must test it.
  bool constant(int k, double* v) const {
    const Node& n = m_.nodes[size_t(k)];
    double a = 0, b = 0;
    switch (n.op) {
      case Op::Const: *v = n.value; return true;
      case Op::Var: return false;
      case Op::Neg: if (!constant(n.a, &a)) return false; *v = -a; return true;
      case Op::Exp: if (!constant(n.a, &a)) return false; *v = std::exp(a); return true;
      case Op::Log: if (!constant(n.a, &a)) return false; *v = std::log(a); return true;
      case Op::Pow: if (!constant(n.a, &a)) return false; *v = std::pow(a, n.value); return true;
      case Op::Sqrt: if (!constant(n.a, &a)) return false; *v = std::sqrt(a); return true;
      default: break;
    }
    // The remaining operators take two operands, and both must be constant.
    if (!constant(n.a, &a) || !constant(n.b, &b)) return false;
    switch (n.op) {
      case Op::Add: *v = a + b; return true;
      case Op::Sub: *v = a - b; return true;
      case Op::Mul: *v = a * b; return true;
      case Op::Div: *v = a / b; return true;
      case Op::PowVar: *v = std::pow(a, b); return true;
      default: return false;
    }
  }

  void skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool accept(char c) {
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  [[noreturn]] void exprFail(const std::string& what) const {
    fail(what + " at column " + std::to_string(pos_ + 1) + " of '" + text_ + "'");
  }

  // Starts the parser on a new text. Precedence follows from the call chain sum, product, unary,
  // power, primary, which all advance the shared pos_. Unused text at the end is an error.
  int parseExpr(const std::string& s) {
    text_ = s;
    pos_ = 0;
    const int k = sum();
    skipSpace();
    if (pos_ != text_.size()) exprFail("unexpected text");
    return k;
  }

  // sum(TERM for k in RANGE): the text after "sum(" up to its bracket,
  // expanded into a sum over the range's values.
  int generatorSum() {
    // Starts just behind "sum(" and finds the matching bracket, after which e is one past it.
    int depth = 1;
    size_t e = pos_;
    for (; e < text_.size() && depth > 0; ++e) {
      if (text_[e] == '(' || text_[e] == '[') ++depth;
      if (text_[e] == ')' || text_[e] == ']') --depth;
    }
    if (depth != 0) exprFail("')' missing after sum");
    const std::string inner = text_.substr(pos_, e - 1 - pos_);
    // The last " for " outside brackets splits the term from its range.
    size_t at = std::string::npos;
    int d = 0;
    // Text inside brackets is ignored, so the " for " of a nested sum within the term isn't
    // mistaken for this one's.
    for (size_t k = 0; k + 5 <= inner.size(); ++k) {
      if (inner[k] == '(' || inner[k] == '[') ++d;
      if (inner[k] == ')' || inner[k] == ']') --d;
      if (d == 0 && inner.compare(k, 5, " for ") == 0) at = k;
    }
    if (at == std::string::npos) exprFail("sum without 'for'");
    const std::string term = inner.substr(0, at);
    std::string var;
    const std::vector<long> values = loopRange(trim(inner.substr(at + 1)), &var);
    const std::string savedText = text_;
    const size_t resume = e;
    // Starting from a constant 0 gives an empty range the value 0. Otherwise the sum over 1:3
    // becomes ((0 + t1) + t2) + t3.
    int k = node(Op::Const, 0.0);
    for (const long v : values) {
      // The term is parsed again for each value, in place of the current text. The old text and
      // position must be put back afterwards for the caller to go on behind the bracket.
      text_ = substitute(term, var, v);
      pos_ = 0;
      const int t = sum();
      skipSpace();
      if (pos_ != text_.size()) exprFail("unexpected text");
      k = node(Op::Add, 0, k, t);
    }
    text_ = savedText;
    pos_ = resume;
    return k;
  }
  // Builds the tree from the left, so a - b - c is (a - b) - c.
  int sum() {
    int k = product();
    for (;;) {
      if (accept('+')) k = node(Op::Add, 0, k, product());
      else if (accept('-')) k = node(Op::Sub, 0, k, product());
      else return k;
    }
  }
  int product() {
    int k = unary();
    for (;;) {
      if (accept('*')) k = node(Op::Mul, 0, k, unary());
      else if (accept('/')) k = node(Op::Div, 0, k, unary());
      else return k;
    }
  }
  // The sign is taken before the power, so -x^2 is read as -(x^2).
  int unary() {
    if (accept('-')) return node(Op::Neg, 0, unary());
    if (accept('+')) return unary();
    return power();
  }
  int power() {
    const int base = primary();
    if (!accept('^')) return base;
    // Reading the exponent with unary admits x^-1 and groups to the right: 2^3^2 is 2^9 = 512.
    const int e = unary();
    double c = 0;
    // A constant exponent is stored as a number in a Pow node, which can be evaluated for a
    // negative base, as in (-2)^2. PowVar goes through the logarithm and needs a positive base.
    if (!constant(e, &c)) return node(Op::PowVar, 0, base, e);
    const int k = node(Op::Pow, c, base);
    return k;
  }
  int primary() {
    skipSpace();
    if (pos_ >= text_.size()) exprFail("expression ends early");
    if (accept('(')) {
      const int k = sum();
      if (!accept(')')) exprFail("')' missing");
      return k;
    }
    const char c = text_[pos_];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      const char* start = text_.c_str() + pos_;
      char* end = nullptr;
      // strtod stops at the first character that isn't part of the number: in "2.5*x[1]" it takes
      // three characters and leaves pos_ at the '*'.
      const double v = std::strtod(start, &end);
      if (end == start) exprFail("bad number");
      pos_ += size_t(end - start);
      return node(Op::Const, v);
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t e = pos_;
      while (e < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[e])) || text_[e] == '_')) ++e;
      const std::string id = text_.substr(pos_, e - pos_);
      pos_ = e;
      // The function names are tested before the variable lookup, and each needs its bracket right
      // after it.
      if (id == "sum") {
        if (!accept('(')) exprFail("'(' missing after sum");
        return generatorSum();
      }
      if (id == "exp" || id == "log" || id == "sqrt") {
        if (!accept('(')) exprFail("'(' missing after " + id);
        const int a = sum();
        if (!accept(')')) exprFail("')' missing");
        return node(id == "exp" ? Op::Exp : id == "log" ? Op::Log : Op::Sqrt, 0, a);
      }
      std::string ref = id;
      if (accept('[')) {
        // The index runs to the first ']', so it can't contain square brackets itself.
        // canonicalRef then evaluates its arithmetic to get the declared name.
        const size_t close = text_.find(']', pos_);
        if (close == std::string::npos) exprFail("']' missing");
        ref = canonicalRef(id + "[" + text_.substr(pos_, close - pos_) + "]");
        pos_ = close + 1;
      }
      skipSpace();
      if (pos_ < text_.size() && text_[pos_] == '(') exprFail("function not supported: " + id);
      const auto it = byName_.find(ref);
      if (it == byName_.end()) exprFail("unknown variable " + ref);
      return node(Op::Var, 0, -1, -1, it->second);
    }
    exprFail(std::string("unexpected character '") + c + "'");
  }

  // Splits sign * expression k into linear terms, constant and nonlinear
  // terms.
  void collect(int k, double sign, std::map<int, double>& lin, double& cst, std::vector<std::pair<double, int>>& nl) {
    // sign carries the whole factor collected on the way down, not just +1 or -1. In 3*(x[1] +
    // exp(x[2])) it is 3 at both terms, giving a linear coefficient 3 and the nonlinear pair (3,
    // exp).
    const Node n = m_.nodes[size_t(k)];
    double v = 0;
    switch (n.op) {
      case Op::Const: cst += sign * n.value; return;
      // Repeated variables merge: x[1] + 2*x[1] ends as one coefficient 3.
      case Op::Var: lin[n.var] += sign; return;
      case Op::Add: collect(n.a, sign, lin, cst, nl); collect(n.b, sign, lin, cst, nl); return;
      case Op::Sub: collect(n.a, sign, lin, cst, nl); collect(n.b, -sign, lin, cst, nl); return;
      case Op::Neg: collect(n.a, -sign, lin, cst, nl); return;
      case Op::Mul:
        if (constant(n.a, &v)) return collect(n.b, sign * v, lin, cst, nl);
        if (constant(n.b, &v)) return collect(n.a, sign * v, lin, cst, nl);
        break;
      case Op::Div:
        // Division by a constant scales the factor. A zero divisor is excluded here, so the factor
        // doesn't become infinite.
        if (constant(n.b, &v) && v != 0.0) return collect(n.a, sign / v, lin, cst, nl);
        break;
      default: break;
    }
    // Catches constants under other operators, such as exp(2), which would otherwise count as
    // nonlinear.
    if (constant(k, &v)) {
      cst += sign * v;
      return;
    }
    nl.emplace_back(sign, k);
  }

  void constraint(const std::vector<std::string>& args, bool nonlinear) {
    const char* what = nonlinear ? "@NLconstraint" : "@constraint";
    if (args.size() < 2 || args.size() > 3 || args[0] != "m") fail(std::string(what) + " form not supported");
    Row row;
    // An unnamed constraint (a loop's, usually) is named by its position.
    if (args.size() == 3) {
      row.name = noSpace(args[1]);
    } else {
      row.name = std::to_string(m_.rows.size() + 1);
      row.name.insert(0, 1, '#');
    }
    // Generated names such as #3 go through the same check as the given ones.
    if (!rowNames_.insert(row.name).second) fail("constraint " + row.name + " given twice");
    const std::string& e = args.back();
    int depth = 0;
    size_t at = std::string::npos;
    std::string op;
    for (size_t k = 0; k + 1 < e.size(); ++k) {
      if (e[k] == '(' || e[k] == '[') ++depth;
      if (e[k] == ')' || e[k] == ']') --depth;
      // Looks for the comparison outside brackets. Both characters are tested, so a single '='
      // isn't accepted.
      if (depth == 0 && (e[k] == '=' || e[k] == '<' || e[k] == '>') && e[k + 1] == '=') {
        if (at != std::string::npos) fail("more than one comparison in " + row.name);
        at = k;
        op = e.substr(k, 2);
        ++k;
      }
    }
    if (at == std::string::npos) fail("no ==, <= or >= in " + row.name);
    const int lhs = parseExpr(e.substr(0, at));
    const int rhs = parseExpr(e.substr(at + 2));
    std::map<int, double> lin;
    double cst = 0;
    // Moves everything to the left side by collecting the right side with factor -1.
    collect(lhs, 1.0, lin, cst, row.nl);
    collect(rhs, -1.0, lin, cst, row.nl);
    if (!nonlinear && !row.nl.empty()) fail("nonlinear term in the linear constraint " + row.name);
    for (const auto& [j, a] : lin) row.lin.emplace_back(j, a);
    // The constant goes into the bounds: x[1] + 3 <= 5 has cst = 3 - 5 = -2, hence x[1] <= 2. An
    // equality gets -cst on both sides. Row values therefore leave the constant out.
    row.lo = op == "<=" ? -kInfBound : -cst;
    row.up = op == ">=" ? kInfBound : -cst;
    // Local variables of the nonlinear terms, in order of appearance.
    std::map<int, int> local;
    std::vector<int> order;
    for (const auto& t : row.nl) order.push_back(t.second);
    // A stack in reverse order, so that the first term is popped first. Below, b is pushed before
    // a for the same reason.
    std::vector<int> visit(order.rbegin(), order.rend());
    while (!visit.empty()) {
      const int k = visit.back();
      visit.pop_back();
      Node& n = m_.nodes[size_t(k)];
      if (n.op == Op::Var) {
        auto it = local.find(n.var);
        if (it == local.end()) {
          it = local.emplace(n.var, int(row.nlVars.size())).first;
          row.nlVars.push_back(n.var);
        }
        // The local number can be stored in the node itself because each parse creates its own
        // nodes, so a Var node belongs to one row.
        n.local = it->second;
      }
      if (n.b >= 0) visit.push_back(n.b);
      if (n.a >= 0) visit.push_back(n.a);
    }
    // The set removes duplicates and sorts. Callers search row.vars by bisection, while nlVars
    // keeps the order of appearance.
    std::set<int> all(row.nlVars.begin(), row.nlVars.end());
    for (const auto& t : row.lin) all.insert(t.first);
    row.vars.assign(all.begin(), all.end());
    m_.rows.push_back(row);
  }

  void finish() {
    if (m_.objVar < 0) fail("no objvar");
    for (int j = 0; j < m_.numVars(); ++j) {
      const size_t u = size_t(j);
      if (m_.type[u] == kBinary) {
        // Declared bounds of a binary are kept where they are tighter than [0, 1].
        m_.lo[u] = std::max(m_.lo[u], 0.0);
        m_.up[u] = std::min(m_.up[u], 1.0);
      } else if (m_.type[u] == kInteger && !loSet_[u]) {
        m_.lo[u] = 0.0;  // integers without a declared lower bound start at 0
      }
      if (m_.lo[u] > m_.up[u]) throw ReadError(path_ + ": empty bounds of " + m_.varNames[u]);
    }
    // Hessian pattern: the union of the rows' local upper triangles.
    std::map<std::pair<int, int>, int> pos;
    // Each pair of a row's nonlinear variables gets one entry in m_.hess, smaller index first,
    // shared between rows. Rows with nlVars {5, 2} and {2} give hess (5,5), (2,5), (2,2) and
    // hessPos {0, 1, 2} and {2}.
    m_.hessPos.assign(m_.rows.size(), {});
    for (size_t r = 0; r < m_.rows.size(); ++r) {
      const std::vector<int>& v = m_.rows[r].nlVars;
      for (size_t a = 0; a < v.size(); ++a)
        for (size_t b = a; b < v.size(); ++b) {
          const std::pair<int, int> key(std::min(v[a], v[b]), std::max(v[a], v[b]));
          auto it = pos.find(key);
          if (it == pos.end()) {
            it = pos.emplace(key, int(m_.hess.size())).first;
            m_.hess.push_back(key);
          }
          m_.hessPos[r].push_back(it->second);
        }
    }
  }

  std::string path_;
  Model& m_;
  // The line that fail reports, updated as statements are read and run.
  int line_ = 0;
  bool haveModel_ = false, haveObjective_ = false;
  // Index lists by family name, without the _Idx suffix.
  std::map<std::string, std::vector<int>> lists_;
  std::map<std::string, int> byName_;
  std::set<std::string> rowNames_;
  // Per variable, whether a lower bound was declared. The bound's value alone wouldn't show it.
  std::vector<bool> loSet_;
  // The parser's current text and position. generatorSum swaps them for each term.
  std::string text_;
  size_t pos_ = 0;
};

// Value with gradient and Hessian over the row's k local variables (order 0:
// value only; 1: and gradient; 2: and Hessian).
struct Taylor {
  double v = 0.0;
  // g has k entries and h has k * k, stored as a full symmetric matrix. Either is empty if the
  // order doesn't call for it.
  std::vector<double> g, h;
};

// Evaluates an expression tree by forward propagation: eval returns a node's value and
// derivatives, built from its children's by chain, mul and addScaled. All results of one evaluator
// have the same k and order, so their arrays match in size.
struct Evaluator {
  const Model& m;
  const double* x;
  int k, order;

  Taylor make(double v) const {
    Taylor t;
    t.v = v;
    if (order >= 1) t.g.assign(size_t(k), 0.0);
    if (order >= 2) t.h.assign(size_t(k) * size_t(k), 0.0);
    return t;
  }

  // f(u) from f, f' and f'' at u.
  Taylor chain(const Taylor& u, double f0, double f1, double f2) const {
    Taylor t = make(f0);
    if (order >= 1)
      for (int i = 0; i < k; ++i) t.g[size_t(i)] = f1 * u.g[size_t(i)];
    if (order >= 2)
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          const size_t p = size_t(i) * size_t(k) + size_t(j);
          // Second derivative of f(u): the curvature of u scaled by f', plus f'' times the outer
          // product of the gradient.
          t.h[p] = f1 * u.h[p] + f2 * u.g[size_t(i)] * u.g[size_t(j)];
        }
    return t;
  }

  Taylor mul(const Taylor& a, const Taylor& b) const {
    Taylor t = make(a.v * b.v);
    if (order >= 1)
      for (int i = 0; i < k; ++i) t.g[size_t(i)] = a.g[size_t(i)] * b.v + b.g[size_t(i)] * a.v;
    if (order >= 2)
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
          const size_t p = size_t(i) * size_t(k) + size_t(j);
          // Both cross products are needed to keep the matrix symmetric. For x*x they give 1*1 +
          // 1*1 = 2, the second derivative of the square.
          t.h[p] = a.h[p] * b.v + b.h[p] * a.v + a.g[size_t(i)] * b.g[size_t(j)] + b.g[size_t(i)] * a.g[size_t(j)];
        }
    return t;
  }

  // Returns a + s * b. The loops follow the array sizes, which makes them do nothing at lower
  // orders.
  Taylor addScaled(const Taylor& a, const Taylor& b, double s) const {
    Taylor t = a;
    t.v += s * b.v;
    for (size_t i = 0; i < t.g.size(); ++i) t.g[i] += s * b.g[i];
    for (size_t i = 0; i < t.h.size(); ++i) t.h[i] += s * b.h[i];
    return t;
  }

  Taylor eval(int id) const {
    const Node& n = m.nodes[size_t(id)];
    switch (n.op) {
      case Op::Const: return make(n.value);
      case Op::Var: {
        Taylor t = make(x[n.var]);
        // The derivative goes to the row's local position, not to the model's variable number,
        // which may lie outside g.
        if (order >= 1) t.g[size_t(n.local)] = 1.0;
        return t;
      }
      case Op::Add: return addScaled(eval(n.a), eval(n.b), 1.0);
      case Op::Sub: return addScaled(eval(n.a), eval(n.b), -1.0);
      case Op::Neg: {
        const Taylor u = eval(n.a);
        return chain(u, -u.v, -1.0, 0.0);
      }
      case Op::Mul: return mul(eval(n.a), eval(n.b));
      case Op::Div: {
        const Taylor d = eval(n.b);
        const double u = d.v;
        // The quotient is a product with 1/u. At u = 2 the reciprocal's value and derivatives are
        // 0.5, -0.25 and 0.25. For u = 0 they are infinite, which evalNonlinear's check reports.
        return mul(eval(n.a), chain(d, 1.0 / u, -1.0 / (u * u), 2.0 / (u * u * u)));
      }
      case Op::Exp: {
        const Taylor u = eval(n.a);
        const double e = std::exp(u.v);
        return chain(u, e, e, e);
      }
      case Op::Log: {
        const Taylor u = eval(n.a);
        // Written as a negation so that a NaN argument is caught as well.
        if (!(u.v > 0.0)) return make(NAN);
        return chain(u, std::log(u.v), 1.0 / u.v, -1.0 / (u.v * u.v));
      }
      case Op::Sqrt: {
        const Taylor u = eval(n.a);
        // At 0 the root is defined but its slope is infinite, so 0 is returned for a value alone
        // and NAN once derivatives are wanted.
        if (!(u.v > 0.0)) return make(u.v == 0.0 && order == 0 ? 0.0 : NAN);
        const double r = std::sqrt(u.v);
        // The second derivative -1/4 * u^(-3/2), with u^(3/2) formed as r * u. At u = 4 it is
        // -0.25 / 8 = -0.03125.
        return chain(u, r, 0.5 / r, -0.25 / (r * u.v));
      }
      case Op::PowVar: {
        // a^b = exp(b log a), for a > 0.
        const Taylor a = eval(n.a);
        if (!(a.v > 0.0)) return make(NAN);
        const Taylor la = chain(a, std::log(a.v), 1.0 / a.v, -1.0 / (a.v * a.v));
        const Taylor p = mul(eval(n.b), la);
        const double e = std::exp(p.v);
        return chain(p, e, e, e);
      }
      case Op::Pow: {
        const Taylor u = eval(n.a);
        const double c = n.value;
        // Zero factors are tested first, because pow(0, -1) is infinite and 0 times infinity is
        // NaN. With c = 1 at u = 0 the second derivative thus comes out as 0.
        const double f1 = c == 0.0 ? 0.0 : c * std::pow(u.v, c - 1.0);
        const double f2 = c * (c - 1.0) == 0.0 ? 0.0 : c * (c - 1.0) * std::pow(u.v, c - 2.0);
        return chain(u, std::pow(u.v, c), f1, order >= 2 ? f2 : 0.0);
      }
    }
    return make(NAN);
  }
};

}  // namespace

Model readModel(const std::string& path) {
  Model m;
  // The model's name is the file name without its directories and a ".jl" ending: "a/b.jl" gives
  // "b".
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".jl") == 0) base.resize(base.size() - 3);
  m.name = base;
  Reader(path, m).run();
  return m;
}

// Sums the row's nonlinear terms, leaving out its linear part. grad is indexed like nlVars and
// hess is a full k * k block, so callers size them accordingly. The outputs are written even when
// the result is false.
bool evalNonlinear(const Model& m, int r, const double* x, double* value, double* grad, double* hess) {
  const Row& row = m.rows[size_t(r)];
  const int k = int(row.nlVars.size());
  // The highest derivative asked for sets the order, so a value alone costs no derivative work.
  const Evaluator ev{m, x, k, hess ? 2 : grad ? 1 : 0};
  Taylor sum = ev.make(0.0);
  for (const auto& [sign, root] : row.nl) sum = ev.addScaled(sum, ev.eval(root), sign);
  // Checks the derivatives too, since a finite value can have an infinite slope, as x^0.5 has at
  // 0.
  bool finite = std::isfinite(sum.v);
  for (double g : sum.g) finite = finite && std::isfinite(g);
  for (double h : sum.h) finite = finite && std::isfinite(h);
  *value = sum.v;
  if (grad) std::copy(sum.g.begin(), sum.g.end(), grad);
  if (hess) std::copy(sum.h.begin(), sum.h.end(), hess);
  return finite;
}

// Full row value to compare with row.lo and row.up, whose numbers already contain the row's
// constant. If the nonlinear part fails, *value is left as it was.
bool evalRow(const Model& m, int r, const double* x, double* value) {
  const Row& row = m.rows[size_t(r)];
  double v = 0.0;
  if (!row.nl.empty() && !evalNonlinear(m, r, x, &v, nullptr, nullptr)) return false;
  for (const auto& [j, a] : row.lin) v += a * x[j];
  *value = v;
  return std::isfinite(v);
}

}  // namespace minlp
