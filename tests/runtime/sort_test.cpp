/*
 * Checks the in-place quicksorts, the counting sorts and the sorts of coordinate triplets against
 * the standard library and against small worked arrays. Position numbers travel with the keys, so
 * the tests can tell where an entry came from and notice one that was lost or doubled. The
 * quicksorts are also run on a thread with a small stack and compared with a plain recursive form,
 * down to the order among equal keys. The two permutation outputs run in opposite directions: the
 * counting sorts give the source of a sorted place, the coordinate sorts the destination of an
 * input entry.
 */
#include "runtime/sort.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "core/context.h"
#include "zoquel.h"

namespace {

// Ties the context to the scope, so it is freed even when a failed ASSERT leaves the test early.
struct ContextHolder {
  ZQ_context_ptr zq = ZQL_new();
  ~ContextHolder() { ZQL_free(&zq); }
};

// ---- Inputs for the quicksorts ---------------------------------------------

struct KeyCase {
  const char* name;
  std::vector<int> keys;
};

// The fixed seed makes the inputs the same on every run, so a failure can be repeated. The shapes
// are chosen to stress the partition: many duplicates, runs already in order, and runs in reverse.
std::vector<KeyCase> keyCases() {
  std::mt19937 rng(12345);
  std::vector<KeyCase> cases;
  // The keys are taken by value, which lets v be refilled after it has been added.
  auto add = [&](const char* name, std::vector<int> k) { cases.push_back({name, std::move(k)}); };
  std::vector<int> v(1000);
  // The cast to int comes before the subtraction; in unsigned arithmetic the keys meant to be
  // negative would wrap around.
  for (int& x : v) x = int(rng() % 100000) - 50000;
  add("random wide", v);
  for (int& x : v) x = int(rng() % 4);
  add("few distinct", v);
  add("all equal", std::vector<int>(500, 7));
  std::vector<int> asc(777);
  std::iota(asc.begin(), asc.end(), -300);
  add("sorted", asc);
  add("reverse", std::vector<int>(asc.rbegin(), asc.rend()));
  std::vector<int> organ(801);
  // Rises from 0 to 400 in the middle and falls back to 0, so each value but the peak occurs
  // twice, far apart.
  for (int i = 0; i < 801; ++i) organ[i] = std::min(i, 800 - i);
  add("organ pipe", organ);
  std::vector<int> saw(600);
  // Starts 8, 7, down to 0, then jumps to 36 and falls again, as 600 % 37 is 8.
  for (int i = 0; i < 600; ++i) saw[i] = (600 - i) % 37;
  add("descending sawtooth", saw);
  add("two keys", {2, 1});
  add("one key", {5});
  return cases;
}

// Checks one sort of keys with companions = input positions: the keys equal
// the std::sort reference and every companion still names the input position
// its key came from (a permutation of the positions).
template <class Key>
void expectSortedWithCompanions(const std::vector<Key>& in, const std::vector<Key>& out,
                                const std::vector<int>& comp) {
  std::vector<Key> ref = in;
  std::sort(ref.begin(), ref.end());
  ASSERT_EQ(out, ref);
  // The key check alone misses a doubled companion: for keys {7, 7} companions {0, 0} would pass
  // it, but the counts {2, 0} do not.
  std::vector<int> seen(in.size(), 0);
  for (size_t i = 0; i < out.size(); ++i) {
    // The range has to be asserted before the companion is used as an index into the input.
    ASSERT_GE(comp[i], 0);
    ASSERT_LT(comp[i], int(in.size()));
    EXPECT_EQ(in[comp[i]], out[i]) << "position " << i;
    ++seen[comp[i]];
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; }));
}

TEST(Quicksort, SmallExample) {
  double keys[] = {3, 1, 2};
  int comp[] = {30, 10, 20};
  // Both ends of the range are inclusive: three keys are sorted with 0 and 2, not 0 and 3.
  quicksort(keys, comp, 0, 2);
  EXPECT_EQ(std::vector<double>(keys, keys + 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(std::vector<int>(comp, comp + 3), (std::vector<int>{10, 20, 30}));
}

TEST(Quicksort, MatchesStdSortOnRandomAndAdversarialInputs) {
  for (const KeyCase& c : keyCases()) {
    SCOPED_TRACE(c.name);
    const int n = int(c.keys.size());
    std::vector<int> pos(n);
    std::iota(pos.begin(), pos.end(), 0);

    std::vector<int> ik = c.keys;
    std::vector<int> icomp = pos;
    iquicksort(ik.data(), icomp.data(), 0, n - 1);
    expectSortedWithCompanions(c.keys, ik, icomp);

    // Double keys: the int keys scaled, plus signed zeros mixed in.
    std::vector<double> din(n);
    for (int i = 0; i < n; ++i) din[i] = c.keys[i] * 0.25 + (c.keys[i] == 0 && i % 2 ? -0.0 : 0.0);
    // Sort a copy, because din is still needed to look up the key each companion points to.
    std::vector<double> dk = din;
    std::vector<int> dcomp = pos;
    quicksort(dk.data(), dcomp.data(), 0, n - 1);
    expectSortedWithCompanions(din, dk, dcomp);

    // The forms without companions must arrive at the same keys as the forms with them.
    std::vector<int> ik2 = c.keys;
    iqsort(ik2.data(), 0, n - 1);
    EXPECT_EQ(ik2, ik);
    std::vector<double> dk2 = din;
    dqsort(dk2.data(), 0, n - 1);
    EXPECT_EQ(dk2, dk);
  }
}

TEST(Quicksort, SortsOnlyTheGivenRange) {
  // Only places 2 to 5 (5, 3, 4, 1) may change. Exchanging the 5 and the 1 sorts them, so the
  // companions 2 and 5 trade places; the larger keys before and the smaller keys after the range
  // stay put.
  std::vector<int> keys = {9, 8, 5, 3, 4, 1, 0, -1};
  std::vector<int> comp = {0, 1, 2, 3, 4, 5, 6, 7};
  iquicksort(keys.data(), comp.data(), 2, 5);
  EXPECT_EQ(keys, (std::vector<int>{9, 8, 1, 3, 4, 5, 0, -1}));
  EXPECT_EQ(comp, (std::vector<int>{0, 1, 5, 3, 4, 2, 6, 7}));
  // An empty or one-element range changes nothing.
  iquicksort(keys.data(), comp.data(), 4, 4);
  iquicksort(keys.data(), comp.data(), 5, 3);
  EXPECT_EQ(keys, (std::vector<int>{9, 8, 1, 3, 4, 5, 0, -1}));
}

TEST(Quicksort, PartitionStepSplitsTheRange) {
  for (const KeyCase& c : keyCases()) {
    const int n = int(c.keys.size());
    // A split into two non-empty parts needs at least two keys.
    if (n < 2) continue;
    SCOPED_TRACE(c.name);
    std::vector<int> k = c.keys;
    std::vector<int> comp(n);
    std::iota(comp.begin(), comp.end(), 0);
    const int split = ipartition(k.data(), comp.data(), 0, n - 1);
    ASSERT_GE(split, 0);
    // Together with the check above this keeps both parts, 0 to split and split + 1 to n - 1,
    // non-empty. If the split could equal the upper end, a sort that continues on the left part
    // would get the same range again and not end.
    ASSERT_LT(split, n - 1);
    const int leftMax = *std::max_element(k.begin(), k.begin() + split + 1);
    const int rightMin = *std::min_element(k.begin() + split + 1, k.end());
    // Equality is allowed because keys equal to the pivot may land on both sides.
    EXPECT_LE(leftMax, rightMin);
    for (int i = 0; i < n; ++i) ASSERT_EQ(k[i], c.keys[comp[i]]);

    std::vector<double> d(c.keys.begin(), c.keys.end());
    std::vector<double> d2 = d;
    // The companions are all zero here, since just the keys and the split are compared with the
    // form that has none.
    std::vector<int> dcomp(n, 0);
    EXPECT_EQ(partition(d.data(), dcomp.data(), 0, n - 1), dpart(d2.data(), 0, n - 1));
    EXPECT_EQ(d, d2);
    std::vector<int> k2 = c.keys;
    EXPECT_EQ(ipart(k2.data(), 0, n - 1), split);
    EXPECT_EQ(k2, k);
  }
}

TEST(Quicksort, NanKeysStayInsideTheRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Both < and > are false when one side is NaN, so such keys have no place in the order, and
  // scans that rely on comparisons to stop are put to the test.
  std::vector<double> keys = {nan, 3, nan, 1, 2, nan, 0};
  std::vector<int> comp = {0, 1, 2, 3, 4, 5, 6};
  quicksort(keys.data(), comp.data(), 0, 6);  // must not read outside; order unspecified
  // No order can be expected, but the companions must still be the seven positions, once each;
  // sorting a copy shows that.
  std::vector<int> sortedComp = comp;
  std::sort(sortedComp.begin(), sortedComp.end());
  EXPECT_EQ(sortedComp, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

// ---- Stack depth -------------------------------------------------------------

// The plain form of the sort: recursion on the left part, loop on the right.
template <class Key>
int refPartition(Key* key, int* comp, int lo, int hi) {
  // The pivot is copied because the swaps may move key[lo]. Example: {3, 1, 2} has pivot 3, swaps
  // the ends to {2, 1, 3}, and returns 1, which leaves {2, 1} and {3}.
  const Key p = key[lo];
  // Both indices start one place outside the range because the loops step before they compare.
  int i = lo - 1;
  int j = hi + 1;
  for (;;) {
    // No bounds test is needed: in the first round the pivot itself stops both scans, and later
    // the keys just swapped do.
    do --j;
    while (key[j] > p);
    do ++i;
    while (key[i] < p);
    // Returns j and not i. With two or more keys j ends below hi, so the right part is not empty.
    if (i >= j) return j;
    std::swap(key[i], key[j]);
    std::swap(comp[i], comp[j]);
  }
}

template <class Key>
void refQuicksort(Key* key, int* comp, int lo, int hi) {
  // Descending keys make the recursion deep. {4, 3, 2, 1} becomes {1, 3, 2, 4} with split 2, so
  // the recursive call takes all but one key.
  while (lo < hi) {
    const int split = refPartition(key, comp, lo, hi);
    refQuicksort(key, comp, lo, split);
    lo = split + 1;
  }
}

// Bundles the data of both sorts behind the single pointer a thread function receives. The vectors
// keep their elements on the heap, so the small stack holds little more than the frames of the
// sorts.
struct DeepSortJob {
  std::vector<double> dkeys;
  std::vector<int> ikeys;
  std::vector<int> dcomp;
  std::vector<int> icomp;
};

// Only sorts; the results are compared by the main thread after the join.
void* runDeepSort(void* arg) {
  auto* job = static_cast<DeepSortJob*>(arg);
  const int n = int(job->dkeys.size());
  quicksort(job->dkeys.data(), job->dcomp.data(), 0, n - 1);
  iquicksort(job->ikeys.data(), job->icomp.data(), 0, n - 1);
  return nullptr;
}

TEST(Quicksort, ReverseSortedKeysFitASmallStack) {
  constexpr int n = 20000;
  DeepSortJob job;
  job.dkeys.resize(n);
  job.ikeys.resize(n);
  job.dcomp.resize(n);
  job.icomp.resize(n);
  for (int i = 0; i < n; ++i) {
    // Reverse order with pairs of equal keys, so that the companions' order
    // among equal keys shows any difference from the plain form.
    job.ikeys[i] = (n - i) / 2;
    // Halving is exact and keeps the order, so both key types meet the same comparisons. Positions
    // 1 and 2, for example, both hold 9999 as int and 4999.5 as double.
    job.dkeys[i] = 0.5 * job.ikeys[i];
    job.dcomp[i] = job.icomp[i] = i;
  }
  // Taken before the thread starts, as the sorts overwrite the job in place.
  DeepSortJob ref = job;

  // A 64 KiB stack (256 KiB under AddressSanitizer, whose run-time also works
  // on the thread's stack and whose frames are larger; the plain recursion
  // would need megabytes either way). The C library carves the static
  // thread-local storage out of the same block and refuses a block too small
  // for it (sanitizer run-times have a large one): the request then grows by
  // that shortfall, in 16 KiB steps.
#if defined(__SANITIZE_ADDRESS__)
  constexpr size_t kStack = 256 * 1024;
#else
  constexpr size_t kStack = 64 * 1024;
#endif
  size_t extra = 0;
  pthread_t th;
  // Starts as EINVAL so that the loop makes its first attempt.
  int rc = EINVAL;
  // The limit on the extra size ends the loop if the error has another cause; the assertion on rc
  // then reports it.
  while (rc == EINVAL && extra <= 4 * 1024 * 1024) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack + extra), 0);
    rc = pthread_create(&th, &attr, runDeepSort, &job);
    pthread_attr_destroy(&attr);
    if (rc == EINVAL) extra += 16 * 1024;
  }
  ASSERT_EQ(rc, 0);
  RecordProperty("stack_bytes", int(kStack + extra));
  // The job belongs to the thread until this returns; reading the results earlier would be a race.
  ASSERT_EQ(pthread_join(th, nullptr), 0);

  // The plain form runs here on the main thread, not on the small stack.
  refQuicksort(ref.dkeys.data(), ref.dcomp.data(), 0, n - 1);
  refQuicksort(ref.ikeys.data(), ref.icomp.data(), 0, n - 1);
  EXPECT_EQ(job.dkeys, ref.dkeys);
  // Quicksort is not stable, so equal companions mean the same splits and swaps as in the plain
  // form. The order in which separate parts are handled may differ, since they do not overlap.
  EXPECT_EQ(job.dcomp, ref.dcomp);
  EXPECT_EQ(job.ikeys, ref.ikeys);
  EXPECT_EQ(job.icomp, ref.icomp);
  EXPECT_TRUE(std::is_sorted(job.ikeys.begin(), job.ikeys.end()));
}

// ---- Counting sorts -----------------------------------------------------------

TEST(CountingSort, SmallExample) {
  const int keys[] = {2, 0, 2, 1};
  int sorted[4], perm[4], bucket[3];
  icountingsort0(keys, sorted, perm, bucket, 3, 4);
  EXPECT_EQ(std::vector<int>(sorted, sorted + 4), (std::vector<int>{0, 1, 2, 2}));
  // Each entry is the input position of the key at that sorted place. The two keys 2 came from
  // positions 0 and 2 and must stay in that order.
  EXPECT_EQ(std::vector<int>(perm, perm + 4), (std::vector<int>{1, 3, 0, 2}));
  // With one 0, one 1 and two 2s, the groups start at places 0, 1 and 2.
  EXPECT_EQ(std::vector<int>(bucket, bucket + 3), (std::vector<int>{0, 1, 2}));
}

// Reference: stable_sort of positions by key; bucket k = number of keys < k.
struct CountingRef {
  // perm[s] is the input position of the key at sorted place s, ties in input order.
  std::vector<int64_t> perm;
  std::vector<int64_t> sorted;
  std::vector<int64_t> bucket;
};

// base is the smallest possible key, 0 or 1, and K the number of possible keys.
CountingRef countingRef(const std::vector<int64_t>& keys, int64_t K, int64_t base) {
  CountingRef r;
  r.perm.resize(keys.size());
  std::iota(r.perm.begin(), r.perm.end(), 0);
  std::stable_sort(r.perm.begin(), r.perm.end(),
                   [&](int64_t a, int64_t b) { return keys[a] < keys[b]; });
  for (int64_t p : r.perm) r.sorted.push_back(keys[p]);
  for (int64_t k = 0; k < K; ++k) {
    // Counting the smaller keys gives the place where the group of this key starts. A key that
    // does not occur gets the same start as the next one.
    r.bucket.push_back(std::count_if(keys.begin(), keys.end(),
                                     [&](int64_t x) { return x < k + base; }));
  }
  return r;
}

template <class T>
std::vector<int64_t> widen(const std::vector<T>& v) {
  // Brings int and 64-bit outputs to one type, so a single reference serves all forms.
  return std::vector<int64_t>(v.begin(), v.end());
}

TEST(CountingSort, AllFormsMatchStableSort) {
  std::mt19937 rng(7);
  struct Shape {
    int n;
    int K;
  };
  // Covers more possible keys than entries, which leaves many groups empty, and no entries at all,
  // where the K bucket values must still be written as 0.
  for (const Shape s : {Shape{1, 1}, Shape{200, 5}, Shape{300, 300}, Shape{50, 1000}, Shape{0, 4}}) {
    SCOPED_TRACE(testing::Message() << "n=" << s.n << " K=" << s.K);
    std::vector<int> k0(s.n);
    for (int& x : k0) x = int(rng() % s.K);
    std::vector<int> k1(s.n);
    for (int i = 0; i < s.n; ++i) k1[i] = k0[i] + 1;
    const CountingRef ref = countingRef(widen(k0), s.K, 0);

    // The -5 cannot be a valid start, so a bucket the sort did not write is noticed.
    std::vector<int> sorted(s.n), perm(s.n), bucket(s.K, -5);
    icountingsort0(k0.data(), sorted.data(), perm.data(), bucket.data(), s.K, s.n);
    EXPECT_EQ(widen(sorted), ref.sorted);
    EXPECT_EQ(widen(perm), ref.perm);
    EXPECT_EQ(widen(bucket), ref.bucket);

    std::fill(bucket.begin(), bucket.end(), -5);
    icountingsort1(k1.data(), sorted.data(), perm.data(), bucket.data(), s.K, s.n);
    // Shifting the keys and the base by one changes the sorted keys only; the permutation and the
    // buckets must equal those of the 0-based reference.
    const CountingRef ref1 = countingRef(widen(k1), s.K, 1);
    EXPECT_EQ(widen(sorted), ref1.sorted);
    EXPECT_EQ(widen(perm), ref.perm);
    EXPECT_EQ(widen(bucket), ref.bucket);

    ContextHolder ctx;
    const std::vector<int64_t> k64 = widen(k1);
    std::vector<int64_t> sorted64(s.n), perm64(s.n), bucket64(s.K, -5);
    icountingsort1_64(ctx.zq, k64.data(), sorted64.data(), perm64.data(), bucket64.data(), s.K,
                      s.n);
    EXPECT_EQ(sorted64, ref1.sorted);
    EXPECT_EQ(perm64, ref.perm);
    EXPECT_EQ(bucket64, ref.bucket);

    std::fill(bucket64.begin(), bucket64.end(), -5);
    // Takes int keys but writes 64-bit positions and bucket starts.
    icountingsort0_nnz(k0.data(), sorted.data(), perm64.data(), bucket64.data(), s.K, s.n);
    EXPECT_EQ(widen(sorted), ref.sorted);
    EXPECT_EQ(perm64, ref.perm);
    EXPECT_EQ(bucket64, ref.bucket);

    // Without a permutation output.
    std::vector<int> sorted2(s.n);
    icountingsort0_nnz(k0.data(), sorted2.data(), nullptr, bucket64.data(), s.K, s.n);
    EXPECT_EQ(widen(sorted2), ref.sorted);
    EXPECT_EQ(bucket64, ref.bucket);
  }
}

// ---- Coordinate sorts -----------------------------------------------------------

struct Coo {
  std::vector<int> rows, cols;
  std::vector<double> vals;
};

TEST(CooSort, SmallExampleAndMerge) {
  ContextHolder ctx;
  int rows[] = {1, 0, 0};
  int cols[] = {0, 2, 1};
  double vals[] = {10, 20, 30};
  int64_t perm[3];
  int64_t nnz = 3;
  COOsortRowOrder(ctx.zq, 0, 2, 3, &nnz, rows, cols, vals, perm);
  EXPECT_EQ(nnz, 3);
  EXPECT_EQ(std::vector<int>(rows, rows + 3), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(std::vector<int>(cols, cols + 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(std::vector<double>(vals, vals + 3), (std::vector<double>{30, 20, 10}));
  // Here entry k is the sorted place of input k, the reverse of the counting sorts. This example
  // reads the same both ways; the column example further down tells them apart.
  EXPECT_EQ(std::vector<int64_t>(perm, perm + 3), (std::vector<int64_t>{2, 1, 0}));

  int r2[] = {0, 0};
  int c2[] = {1, 1};
  double v2[] = {1.5, 2.0};
  int64_t p2[2];
  nnz = 2;
  COOsortRowOrder(ctx.zq, 1, 1, 2, &nnz, r2, c2, v2, p2);
  // The count is passed by pointer and shrinks to the merged length: 1.5 and 2.0 at the same place
  // become one entry of 3.5.
  EXPECT_EQ(nnz, 1);
  EXPECT_EQ(r2[0], 0);
  EXPECT_EQ(c2[0], 1);
  EXPECT_EQ(v2[0], 3.5);
  // The permutation gives the places before merging, so the two duplicates keep separate places 0
  // and 1 although one entry is left.
  EXPECT_EQ(std::vector<int64_t>(p2, p2 + 2), (std::vector<int64_t>{0, 1}));
}

TEST(CooSort, SingleEntryIsLeftAsItIs) {
  ContextHolder ctx;
  int r = 4, c = 7;
  double v = 2.0;
  // A marker that must survive: with one entry the permutation is not filled in, so a caller
  // cannot rely on it in that case.
  int64_t perm = -9;
  int64_t nnz = 1;
  COOsortRowOrder(ctx.zq, 1, 5, 8, &nnz, &r, &c, &v, &perm);
  COOsortColOrder(ctx.zq, 1, 5, 8, &nnz, &r, &c, &v, &perm);
  EXPECT_EQ(nnz, 1);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(v, 2.0);
  EXPECT_EQ(perm, -9);  // nothing written
}

// Reference: stable_sort of positions by (major, minor); merged sums by key.
void expectCooSorted(const Coo& in, int nrows, int ncols, bool rowOrder, bool merge,
                     bool withValues) {
  ContextHolder ctx;
  Coo out = in;
  const int64_t n = int64_t(in.rows.size());
  int64_t nnz = n;
  std::vector<int64_t> perm(n, -1);
  // A null value array asks for sorting the pattern alone.
  double* vals = withValues ? out.vals.data() : nullptr;
  if (rowOrder) {
    COOsortRowOrder(ctx.zq, merge, nrows, ncols, &nnz, out.rows.data(), out.cols.data(), vals,
                    perm.data());
  } else {
    COOsortColOrder(ctx.zq, merge, nrows, ncols, &nnz, out.rows.data(), out.cols.data(), vals,
                    perm.data());
  }
  // Puts the major index first, so that one comparison serves both orders. It reads the unsorted
  // input, which out leaves untouched.
  auto keyOf = [&](int64_t k) {
    return rowOrder ? std::pair(in.rows[k], in.cols[k]) : std::pair(in.cols[k], in.rows[k]);
  };
  std::vector<int64_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int64_t a, int64_t b) { return keyOf(a) < keyOf(b); });
  // order goes from sorted place to input and perm the other way, so they must be inverses. This
  // holds for the merged case too.
  for (int64_t s = 0; s < n; ++s) EXPECT_EQ(perm[order[s]], s);

  if (!merge) {
    ASSERT_EQ(nnz, n);
    for (int64_t s = 0; s < n; ++s) {
      EXPECT_EQ(out.rows[s], in.rows[order[s]]);
      EXPECT_EQ(out.cols[s], in.cols[order[s]]);
      if (withValues) {
        EXPECT_EQ(out.vals[s], in.vals[order[s]]);
      }
    }
    return;
  }
  // Merged: one entry per distinct pair in sorted order, values summed in
  // sorted order.
  std::map<std::pair<int, int>, double> sums;
  for (int64_t s = 0; s < n; ++s) sums[keyOf(order[s])] += in.vals[order[s]];
  ASSERT_EQ(nnz, int64_t(sums.size()));
  int64_t s = 0;
  // The map walks its keys in ascending order, which is the order the merged entries must have.
  for (const auto& [key, sum] : sums) {
    const auto got = rowOrder ? std::pair(out.rows[s], out.cols[s])
                              : std::pair(out.cols[s], out.rows[s]);
    EXPECT_EQ(got, key);
    if (withValues) {
      EXPECT_EQ(out.vals[s], sum);
    }
    ++s;
  }
}

TEST(CooSort, RandomTripletsMatchStableSort) {
  std::mt19937 rng(99);
  struct Shape {
    int nrows, ncols, nnz;
  };
  // 60 entries in 20 cells force duplicates, the 1x1 shape merges nine entries into one, and 150
  // entries over 200 rows leave some rows and columns empty.
  for (const Shape sh : {Shape{5, 4, 60}, Shape{50, 3, 400}, Shape{3, 70, 400}, Shape{1, 1, 9},
                         Shape{200, 200, 150}}) {
    Coo in;
    for (int k = 0; k < sh.nnz; ++k) {
      in.rows.push_back(int(rng() % sh.nrows));
      in.cols.push_back(int(rng() % sh.ncols));
      // Multiples of 1/8 this small add without rounding, so the merged sums can be compared
      // exactly.
      in.vals.push_back(double(int(rng() % 1000)) / 8.0);  // exact sums
    }
    for (bool rowOrder : {true, false}) {
      for (bool merge : {false, true}) {
        for (bool withValues : {true, false}) {
          SCOPED_TRACE(testing::Message() << sh.nrows << "x" << sh.ncols << " nnz " << sh.nnz
                                          << (rowOrder ? " rows" : " cols")
                                          << (merge ? " merge" : "") << (withValues ? "" : " no values"));
          expectCooSorted(in, sh.nrows, sh.ncols, rowOrder, merge, withValues);
        }
      }
    }
  }
}

TEST(CooSort, ColumnOrderSmallExample) {
  ContextHolder ctx;
  int rows[] = {1, 0, 0, 2};
  int cols[] = {0, 2, 0, 0};
  double vals[] = {1, 2, 3, 4};
  int64_t perm[4];
  int64_t nnz = 4;
  COOsortColOrder(ctx.zq, 0, 3, 3, &nnz, rows, cols, vals, perm);
  EXPECT_EQ(std::vector<int>(cols, cols + 4), (std::vector<int>{0, 0, 0, 2}));
  EXPECT_EQ(std::vector<int>(rows, rows + 4), (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(std::vector<double>(vals, vals + 4), (std::vector<double>{3, 1, 4, 2}));
  // Input 0, at row 1 of column 0, moves to place 1, and input 1 in column 2 goes last to place 3.
  // The inverse would read {2, 0, 3, 1}, so this fixes the direction.
  EXPECT_EQ(std::vector<int64_t>(perm, perm + 4), (std::vector<int64_t>{1, 3, 0, 2}));
}

TEST(IsSorted, Cases) {
  struct Case {
    std::vector<int> keys;
    int strict;
    int expected;
  };
  const Case cases[] = {
      {{1, 1, 2}, 0, 1}, {{1, 1, 2}, 1, 0}, {{1, 2, 3}, 1, 1}, {{2, 1}, 0, 0},
      {{5}, 1, 1},       {{}, 1, 1},        {{3, 3}, 0, 1},
  };
  for (const Case& c : cases) {
    // Strict order rejects equal neighbours, as in {1, 1, 2}. The empty case may pass a null
    // pointer, so length 0 has to be answered without reading a key.
    EXPECT_EQ(is_sorted_i(c.keys.data(), int(c.keys.size()), c.strict), c.expected)
        << testing::PrintToString(c.keys) << " strict " << c.strict;
  }
}

}  // namespace
