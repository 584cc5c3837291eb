// The shared table of interface entries names every entry of the public
// header exactly once, or lists it among those that take no context.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/entry_table_util.h"

TEST(EntryTable, CoversEveryEntryOfThePublicHeader) {
  std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/include/zoquel.h");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  // Declarations: "ZQ_API <type> <name>(" possibly across a line break.
  const std::regex decl(R"(ZQ_API\s+[^;(]*?\b(ZQL?_\w+)\s*\()");
  std::set<std::string> declared;
  for (std::sregex_iterator it(header.begin(), header.end(), decl), end; it != end; ++it)
    declared.insert((*it)[1]);
  ASSERT_GT(declared.size(), 300u);

  std::set<std::string> listed;
  for (size_t k = 0; k < kZqNumEntries; ++k)
    EXPECT_TRUE(listed.insert(kZqEntries[k].name).second) << "listed twice: " << kZqEntries[k].name;
  for (size_t k = 0; k < kZqNumEntriesWithoutContext; ++k)
    EXPECT_TRUE(listed.insert(kZqEntriesWithoutContext[k]).second) << kZqEntriesWithoutContext[k];

  for (const std::string& name : declared) EXPECT_TRUE(listed.count(name)) << "not in the entry table: " << name;
  for (const std::string& name : listed) EXPECT_TRUE(declared.count(name)) << "not in the header: " << name;
}
