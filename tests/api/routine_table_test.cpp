// The routine table of the context: every slot is set, by the room that owns
// its service, on every context the library makes (host contexts of both
// interfaces and the sub-contexts of the meta-solvers and of the SQP step),
// unless it is listed below as waiting for its owner.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

using AnyRoutine = void (*)();

struct Slot {
  size_t offset;
  const char* name;
  // What is to register a slot that no room registers yet (the slot must then
  // be NULL); nullptr for a registered slot.
  const char* waiting;
};

#define ZQ_SLOT(name) offsetof(ZqRoutines, name), #name

// Every slot of ZqRoutines, in any order. A slot added to the record without
// an entry here stops the build at the static_assert below; one added with an
// entry but without a registration fails the tests unless it is listed as
// waiting.
constexpr Slot kSlots[] = {
    {ZQ_SLOT(kkt_solve), nullptr},
    {ZQ_SLOT(psd_outside), nullptr},
    {ZQ_SLOT(hess_app_to_pre), nullptr},
    {ZQ_SLOT(sing_var_get_lambda), nullptr},
    {ZQ_SLOT(simplex_ggmi), nullptr},
    {ZQ_SLOT(lp_setup_hook), nullptr},
    {ZQ_SLOT(node_get_cut_pool), nullptr},
    {ZQ_SLOT(node_get_gen_cut_pool), nullptr},
    {ZQ_SLOT(new_subproblem), nullptr},
    {ZQ_SLOT(copy_problem), nullptr},
    {ZQ_SLOT(zero_all_but_params), nullptr},
    {ZQ_SLOT(honor_bounds), nullptr},
};

// The table holds routine pointers only, and kSlots names each of them once.
constexpr bool listsEverySlotOnce() {
  constexpr size_t count = std::size(kSlots);
  if (sizeof(ZqRoutines) != count * sizeof(AnyRoutine)) return false;
  for (size_t k = 0; k < count; ++k) {
    int seen = 0;
    for (const Slot& s : kSlots) seen += s.offset == k * sizeof(AnyRoutine) ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(listsEverySlotOnce(), "every slot of ZqRoutines is listed in kSlots exactly once");

AnyRoutine slotOf(const ZqRoutines& r, const Slot& s) {
  AnyRoutine f;
  std::memcpy(&f, reinterpret_cast<const char*>(&r) + s.offset, sizeof f);
  return f;
}

// Every registered slot set, every waiting slot still NULL.
void expectComplete(const ZqRoutines& r, const std::string& what) {
  for (const Slot& s : kSlots) {
    if (s.waiting) {
      EXPECT_EQ(slotOf(r, s), nullptr) << what << ": " << s.name
                                       << " is registered now; remove it from the waiting list";
    } else {
      EXPECT_NE(slotOf(r, s), nullptr) << what << ": " << s.name << " is not registered";
    }
  }
}

void expectSameTable(const ZqRoutines& a, const ZqRoutines& b, const std::string& what) {
  for (const Slot& s : kSlots) EXPECT_EQ(slotOf(a, s), slotOf(b, s)) << what << ": " << s.name;
}

TEST(RoutineTable, HostContextsOfBothInterfaces) {
  ZQ_context* older = ZQL_new();
  ASSERT_NE(older, nullptr);
  ZQ_context* current = nullptr;
  ASSERT_EQ(ZQ_new(&current), 0);
  expectComplete(older->routines, "ZQL_new");
  expectComplete(current->routines, "ZQ_new");
  expectSameTable(older->routines, current->routines, "ZQ_new against ZQL_new");
  EXPECT_EQ(ZQ_free(&current), 0);
  EXPECT_EQ(ZQL_free(&older), 0);
}

TEST(RoutineTable, SubContextsOfEveryMaker) {
  TestModel parent(1);
  const int kinds[] = {kZqKindTraining, kZqKindMipNode, kZqKindMultistart, kZqKindSqpQp, kZqKindQcqpRelax};
  for (int kind : kinds) {
    ZQ_context* sub = parent.zq->routines.new_subproblem(parent.zq, nullptr, nullptr, nullptr, kind);
    ASSERT_NE(sub, nullptr) << kind;
    const std::string what = "sub-context of kind " + std::to_string(kind);
    expectComplete(sub->routines, what);
    expectSameTable(sub->routines, parent.zq->routines, what);
    EXPECT_EQ(ZQ_free(&sub), 0);
  }
  ZQ_context* older = ZQL_new_puts_subproblem(nullptr, nullptr, kZqKindMultiAlg);
  ASSERT_NE(older, nullptr);
  expectComplete(older->routines, "ZQL_new_puts_subproblem");
  expectSameTable(older->routines, parent.zq->routines, "ZQL_new_puts_subproblem");
  EXPECT_EQ(ZQL_free(&older), 0);
}

// The sub-contexts a solve makes, seen through the solving context's maker.
struct Made {
  int kind;
  ZqRoutines routines;
};
std::mutex gMadeLock;
std::vector<Made> gMade;
ZQ_context* (*gRealMaker)(ZQ_context*, ZQL_puts, void*, void*, int) = nullptr;

ZQ_context* recordingMaker(ZQ_context* parent, ZQL_puts puts, void* putsUser, void* user, int kind) {
  ZQ_context* sub = gRealMaker(parent, puts, putsUser, user, kind);
  if (sub) {
    std::lock_guard<std::mutex> lock(gMadeLock);
    gMade.push_back({kind, sub->routines});
  }
  return sub;
}

// min (x - 1)^2 + (y - 2)^2 + x y subject to x + y >= 1, solved by the
// multi-algorithm mode (one sub-context per algorithm) and by SQP (the QP
// of each step on its own sub-context).
TEST(RoutineTable, SubContextsMadeBySolves) {
  const struct {
    const char* name;
    int algorithm;
    int kind;
  } cases[] = {
      {"multi-algorithm", 5, kZqKindMultiAlg},
      {"SQP", 4, kZqKindSqpQp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel t(2, 1);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(t.zq, 1, 1, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 1, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -2.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -4.0), 0);
    const int vars[] = {0, 1};
    const double coefs[] = {1, 1};
    ASSERT_EQ(ZQ_add_con_linear_struct_one(t.zq, 2, 0, vars, coefs), 0);
    ASSERT_EQ(ZQ_set_con_lobnd(t.zq, 0, 1.0), 0);
    ASSERT_EQ(ZQ_set_int_param_by_name(t.zq, "algorithm", c.algorithm), 0);
    ASSERT_EQ(ZQ_set_int_param_by_name(t.zq, "numthreads", 1), 0);
    ASSERT_EQ(ZQ_set_int_param_by_name(t.zq, "outlev", 0), 0);
    const ZqRoutines registered = t.zq->routines;
    gMade.clear();
    gRealMaker = registered.new_subproblem;
    t.zq->routines.new_subproblem = recordingMaker;
    EXPECT_EQ(ZQ_solve(t.zq), 0) << t.take();
    t.zq->routines.new_subproblem = gRealMaker;
    int ofKind = 0;
    for (const Made& m : gMade) {
      const std::string what = std::string(c.name) + " sub-context of kind " + std::to_string(m.kind);
      expectComplete(m.routines, what);
      expectSameTable(m.routines, registered, what);
      ofKind += m.kind == c.kind ? 1 : 0;
    }
    EXPECT_GT(ofKind, 0) << "no sub-context of kind " << c.kind << " was made";
  }
}

}  // namespace
