// Option defaults of a new context and the reset.
#include <cfloat>
#include <cstring>

#include "options/option_table.h"
#include "option_test_util.h"

namespace {

using Defaults = OptionsTest;

// Every integer and double option that the getters accept reads back the
// default of its row.
void expectTableDefaults(ZQ_context_ptr zq, bool mipsub) {
  int checked = 0;
  for (const ZqOptDesc& d : kOptTable) {
    const double def = mipsub ? d.def_mipsub : d.def;
    if (d.type == kOptInt) {
      int v = -12345;
      if (ZQL_get_int_param(zq, d.id, &v) != 0) continue;
      EXPECT_EQ(v, int(def)) << d.name;
      ++checked;
    } else if (d.type == kOptDouble) {
      double v = -12345;
      if (ZQL_get_double_param(zq, d.id, &v) != 0) continue;
      EXPECT_EQ(v, def) << d.name;
      ++checked;
    }
  }
  // All options with a slot, less the nine strings and the unnamed 999; the
  // six aliases read through their own identifiers.
  EXPECT_EQ(checked, 208);
}

// Defaults taken by hand from the option lists.
const struct {
  int id;
  int value;
} kIntDefaults[] = {
    {1001, 0},  {1002, -1},  {1003, 0},   {1007, 1},    {1008, 0},   {1014, 0},     {1015, 2},   {1016, 0},
    {1017, 1},  {1019, 1},   {1031, 0},   {1046, 0},    {1085, -1},  {1087, 1},     {1088, 1},   {1091, 5},
    {1094, 0},  {1124, 50},  {1114, -1},  {1038, 10},   {1119, 1},   {1100, -1},    {1139, -1},  {1044, 3},
    {1004, 0},  {1050, -1},  {1061, -1},  {1077, 2},    {1104, 1},   {1113, -1},    {1117, -1},  {1126, -1},
    {1129, -1}, {1155, 2},   {1013, -1},  {1103, 10},   {1057, 0},   {1130, 2},     {1144, -1},  {1083, 0},
    {1042, -1}, {1120, -1},  {1012, 1},   {1107, 1},    {1111, 1},   {1128, -1},    {4001, 0},   {1059, 1},
    {1121, 10}, {1122, -1},  {1127, -1},  {1053, 0},    {1125, -1},  {1143, 1},     {1146, -1},  {1152, 1},
    {4012, 1},  {2001, 0},   {2010, 2},   {2014, 1},    {2017, -1},  {2022, -1},    {2023, 100}, {2027, 1000},
    {2028, 128}, {2029, 10}, {2031, 1},   {2033, 1},    {2039, -1},  {2042, -1},    {2043, 1},   {2050, 1},
    {4004, -1}, {4005, 10000}, {4007, -1}, {1063, 1},   {1078, 1},   {1133, -1},    {1134, 1},   {1135, 0},
    {3001, -1}, {3002, 1},   {4008, 0},   {1115, 1},
};
const struct {
  int id;
  double value;
} kDoubleDefaults[] = {
    {1020, 1.0},   {1022, 1e-6},   {1023, 1e-3},  {1024, 1e8},    {1026, 1e20},  {1027, 1e-6},  {1028, 1e-3},
    {1030, 1e-12}, {1040, 1e8},    {1082, 1e-6},  {1086, DBL_MAX}, {1090, 1e-15}, {1056, 1e-8},  {1112, 1e20},
    {1123, 0.0},   {1097, 10.0},   {1021, 1e-4},  {1025, -1.0},   {1093, 0.0},   {1102, -1.0},  {1132, 1e-4},
    {1154, 1e16},  {1099, 0.01},   {1029, 1e-8},  {1084, 1e-3},   {1098, 1e-8},  {1060, 1e-6},  {1147, 0.01},
    {1148, 1e-11}, {1150, 1000.0}, {1151, 1e8},   {2004, 1e-6},   {2005, 1e-4},  {2006, 1e8},   {2009, 1e-8},
    {2044, DBL_MAX}, {2035, 1.0},  {1035, 1000.0}, {1055, 1e20},  {1052, 1e-6},  {1064, 1e8},   {1073, 1e8},
};

void expectHandDefaults(ZQ_context_ptr zq) {
  for (const auto& c : kIntDefaults) {
    int v = -12345;
    EXPECT_EQ(ZQL_get_int_param(zq, c.id, &v), 0) << c.id;
    EXPECT_EQ(v, c.value) << c.id;
  }
  for (const auto& c : kDoubleDefaults) {
    double v = -12345;
    EXPECT_EQ(ZQL_get_double_param(zq, c.id, &v), 0) << c.id;
    EXPECT_EQ(v, c.value) << c.id;
  }
}

void expectStringsUnset(ZQ_context_ptr zq) {
  const ZqOptions& o = zq->opt;
  for (char* s : {o.blasoptionlib, o.outdir, o.cplexlibname, o.dravixlibname, o.tuner_optionsfile, o.outname,
                  o.out_csvname, o.out_jsonname, o.debugoptionsname})
    EXPECT_EQ(s, nullptr);
}

TEST_F(Defaults, NewContextHoldsEveryDefault) {
  expectTableDefaults(zq, false);
  expectHandDefaults(zq);
  expectStringsUnset(zq);
  EXPECT_EQ(zq->opt.unnamed_999, 0);
  EXPECT_EQ(zq->opt.presolve_subst_fill_limit, 10);
}

// Moves every option away from its default, through the setters where they
// reach it.
void changeEverything(ZQ_context_ptr zq) {
  for (const ZqOptDesc& d : kOptTable) {
    if (d.id == 1016) continue;  // keep the log on the screen: no file is opened
    if (d.type == kOptInt) ZQL_set_int_param(zq, d.id, int(d.def) + 3);
    if (d.type == kOptDouble) ZQL_set_double_param(zq, d.id, d.def == 0 ? 0.5 : d.def / 2);
    if (d.type == kOptString) ZQL_set_char_param(zq, d.id, "/tmp");  // a directory, for outdir
  }
  zq->opt.outmode = 1;
  std::free(zq->opt.tuner_optionsfile);  // the name the setter recorded
  zq->opt.tuner_optionsfile = static_cast<char*>(std::malloc(8));  // as the tuner file reader would
  std::strcpy(zq->opt.tuner_optionsfile, "t.opt");
  zq->opt.presolve_subst_fill_limit = 3;
}

TEST_F(Defaults, ResetRestoresEveryDefault) {
  ::testing::internal::CaptureStdout();
  changeEverything(zq);
  ::testing::internal::GetCapturedStdout();
  int v = 0;
  ASSERT_EQ(ZQL_get_int_param(zq, 1014, &v), 0);
  ASSERT_EQ(v, 3);
  ASSERT_NE(zq->opt.outdir, nullptr);

  // The effective copies belong to the solve driver: the reset leaves them.
  std::memset(&zq->eff, 0x5a, sizeof zq->eff);
  ZqEffectiveOptions effBefore;
  std::memcpy(&effBefore, &zq->eff, sizeof effBefore);

  EXPECT_EQ(ZQL_reset_params_to_defaults(zq), 0);
  expectTableDefaults(zq, false);
  expectHandDefaults(zq);
  expectStringsUnset(zq);
  EXPECT_EQ(zq->opt.presolve_subst_fill_limit, 10);
  EXPECT_EQ(zq->opt.unnamed_999, 3);  // option 999 keeps what the host set
  EXPECT_EQ(std::memcmp(&effBefore, &zq->eff, sizeof effBefore), 0);
}

TEST_F(Defaults, ResetExamples) {
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 6), 0);
  ASSERT_EQ(ZQL_set_char_param(zq, 1047, "/tmp"), 0);
  ASSERT_EQ(ZQL_set_int_param(zq, 1092, 2), 0);
  ASSERT_EQ(ZQL_set_int_param(zq, 999, 1), 0);
  EXPECT_EQ(ZQ_reset_params_to_defaults(zq), 0);
  int v = -1;
  EXPECT_EQ(ZQL_get_int_param(zq, 1015, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(zq->opt.outdir, nullptr);
  EXPECT_EQ(ZQL_get_int_param(zq, 1092, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(zq->opt.unnamed_999, 1);
}

TEST_F(Defaults, MipSubProblemContextsHaveATighterAbsoluteFeasibilityTolerance) {
  double v = 0;
  ASSERT_EQ(ZQL_get_double_param(zq, 1023, &v), 0);
  EXPECT_EQ(v, 1e-3);
  zq->role[0] = 1;  // created as a MIP sub-problem
  ASSERT_EQ(ZQL_reset_params_to_defaults(zq), 0);
  ASSERT_EQ(ZQL_get_double_param(zq, 1023, &v), 0);
  EXPECT_EQ(v, 1e-6);
  expectTableDefaults(zq, true);
  // Only feastolabs differs.
  int differing = 0;
  for (const ZqOptDesc& d : kOptTable)
    if (d.def != d.def_mipsub) ++differing;
  EXPECT_EQ(differing, 1);
}

TEST_F(Defaults, ResetWorksInTheErrorState) {
  zq->sticky_error = 1;
  zq->return_code = -517;
  zq->opt.maxit = 17;
  EXPECT_EQ(ZQL_reset_params_to_defaults(zq), 0);
  EXPECT_EQ(zq->opt.maxit, 0);
  EXPECT_EQ(zq->sticky_error, 1);
  EXPECT_EQ(zq->return_code, -517);
}

}  // namespace
