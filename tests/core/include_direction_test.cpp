// Includes keep the rules of src/README.md: each points into its own room or
// a lower one, or at a shared data header; in a room whose sub-rooms are
// stacked, into its own sub-room or a lower one; the sub-rooms' "includes
// only" and "never includes" lists hold; every folder under src/ has a row; bench/ and
// fuzz/ include nothing of tests/. The checker runs on the real tree and, to
// show that it can fail, on a copy of the tree with one rule broken at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- the map: src/README.md ---------------------------------------------------

struct Folder {
  std::string path;  // "treesearch/node/"
  int rank = -1;     // height of its room, 0 for core/
  std::vector<std::string> only, never;
  bool stacked = false;  // a room whose sub-rooms are ranked by their rows
};

struct RoomMap {
  std::vector<std::string> rooms;  // bottom first, "core/" ... "api/"
  std::vector<Folder> folders;     // every row, rooms and sub-rooms
  // The first-level sub-rooms of each stacked room, bottom first.
  std::map<std::string, std::vector<std::string>> stacks;
  std::set<std::string> shared;    // shared data headers
  std::vector<std::string> errors; // rows that do not fit the layout
};

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string roomOf(const std::string& path) { return path.substr(0, path.find('/') + 1); }

// "treesearch/node/" of "treesearch/node/branching/strong.cpp"; empty for a
// file or folder at its room's own level.
std::string subRoomOf(const std::string& path) {
  const std::size_t a = path.find('/');
  const std::size_t b = path.find('/', a + 1);
  return b == std::string::npos ? std::string() : path.substr(0, b + 1);
}

std::vector<std::string> quotedFolders(const std::string& cell) {
  std::vector<std::string> names;
  const std::regex name("`([a-z_/]+/)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

// Rows "| `folder/` | holds | includes only | never includes |" in order, and
// rows "| `room/header.h` | holds |" of the shared headers.
RoomMap readMap(const fs::path& readme) {
  RoomMap map;
  std::ifstream in(readme);
  const std::regex folderRow(R"(^\|\s*`([a-z_/]+/)`\s*\|(.*)$)");
  const std::regex sharedRow(R"(^\|\s*`([a-z_/]+\.[a-z]+)`\s*\|)");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, sharedRow)) {
      map.shared.insert(m[1]);
      continue;
    }
    if (!std::regex_search(line, m, folderRow)) continue;
    Folder f;
    f.path = m[1];
    std::vector<std::string> cells;
    std::stringstream rest(m[2].str());
    for (std::string cell; std::getline(rest, cell, '|');) cells.push_back(cell);
    if (cells.size() != 3) {
      map.errors.push_back(f.path + ": a row needs the cells holds, includes only, never includes");
      continue;
    }
    f.only = quotedFolders(cells[1]);
    f.never = quotedFolders(cells[2]);
    f.stacked = cells[0].find("sub-rooms stacked") != std::string::npos;
    const std::string room = roomOf(f.path);
    if (room == f.path) {
      map.rooms.push_back(room);
      if (f.stacked) map.stacks[room];
    }
    const auto r = std::find(map.rooms.begin(), map.rooms.end(), room);
    if (r == map.rooms.end())
      map.errors.push_back(f.path + ": a sub-room above the row of its room " + room);
    else
      f.rank = int(r - map.rooms.begin());
    if (map.stacks.count(room) && subRoomOf(f.path) == f.path) map.stacks[room].push_back(f.path);
    map.folders.push_back(f);
  }
  // Each row of a stacked sub-room names the sub-rooms above it.
  for (const Folder& f : map.folders) {
    const auto s = map.stacks.find(roomOf(f.path));
    if (s == map.stacks.end() || subRoomOf(f.path).empty()) continue;
    const auto own = std::find(s->second.begin(), s->second.end(), subRoomOf(f.path));
    if (own == s->second.end()) continue;
    for (auto above = own + 1; above != s->second.end(); ++above)
      if (std::find(f.never.begin(), f.never.end(), *above) == f.never.end())
        map.errors.push_back(f.path + ": a sub-room row that does not name " + *above + ", which is above it");
  }
  return map;
}

// ---- the tree -------------------------------------------------------------------

struct Include {
  int line;
  std::string target;
};

bool isSource(const fs::path& p) {
  static const std::set<std::string> exts{".h", ".hpp", ".c", ".cc", ".cpp", ".def"};
  return exts.count(p.extension().string()) > 0;
}

std::vector<Include> quotedIncludes(const fs::path& file) {
  std::vector<Include> incs;
  const std::regex inc(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::ifstream in(file);
  std::smatch m;
  int n = 1;
  for (std::string line; std::getline(in, line); ++n)
    if (std::regex_search(line, m, inc)) incs.push_back({n, m[1]});
  return incs;
}

std::string rel(const fs::path& p, const fs::path& base) {
  return fs::relative(p, base).generic_string();
}

// Every message of the checker, "file:line: includes target (rule)" for an
// include and "path: ..." for the map and the folders.
std::vector<std::string> check(const fs::path& root, const RoomMap& map) {
  std::vector<std::string> bad = map.errors;
  const fs::path src = root / "src";

  std::map<std::string, std::vector<Include>> files;  // by path under src/
  std::set<std::string> dirs;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (e.is_directory()) dirs.insert(rel(e.path(), src) + "/");
    if (e.is_regular_file() && isSource(e.path())) files[rel(e.path(), src)] = quotedIncludes(e.path());
  }

  std::map<std::string, const Folder*> byPath;
  for (const Folder& f : map.folders) byPath[f.path] = &f;
  for (const std::string& d : dirs)
    if (!byPath.count(d)) bad.push_back(d + ": a folder without a row in src/README.md");
  for (const std::string& h : map.shared)
    if (!files.count(h)) bad.push_back(h + ": a shared header that does not exist");

  // The height of a file: its room's rank, then, in a stacked room, its
  // sub-room's place in the stack (the room's own files on top).
  auto rank = [&](const std::string& path) {
    auto it = byPath.find(roomOf(path));
    const int room = it == byPath.end() ? -1 : it->second->rank;
    const auto s = map.stacks.find(roomOf(path));
    if (s == map.stacks.end()) return std::pair<int, int>(room, 0);
    const auto sub = std::find(s->second.begin(), s->second.end(), subRoomOf(path));
    return std::pair<int, int>(room, int(sub - s->second.begin()));
  };
  auto joined = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
  };
  std::set<std::string> sharedUsed;
  for (const auto& [file, incs] : files) {
    std::vector<const Folder*> chain;  // the rows that hold for the file, its own first
    for (const Folder& f : map.folders)
      if (startsWith(file, f.path)) chain.push_back(&f);
    std::sort(chain.begin(), chain.end(),
              [](const Folder* a, const Folder* b) { return a->path.size() > b->path.size(); });
    const std::string dir = file.substr(0, file.rfind('/') + 1);
    for (const Include& i : incs) {
      std::string t;
      const std::string beside = fs::path(dir + i.target).lexically_normal().generic_string();
      if (files.count(beside)) {
        t = beside;
      } else if (files.count(i.target)) {
        t = i.target;
      } else {
        continue;  // a system or public header
      }
      if (map.shared.count(t) && t != file && (rank(t) > rank(file) || map.shared.count(file)))
        sharedUsed.insert(t);
      std::optional<std::string> why;
      for (const Folder* f : chain) {
        if (why || f->only.empty() || startsWith(t, f->path)) continue;
        if (std::none_of(f->only.begin(), f->only.end(), [&](const std::string& o) { return startsWith(t, o); }))
          why = f->path + " includes only " + joined(f->only);
      }
      for (const Folder* f : chain)
        for (const std::string& n : f->never)
          if (!why && startsWith(t, n)) why = f->path + " never includes " + n;
      if (!why && map.shared.count(file) && !map.shared.count(t) && !startsWith(t, "core/"))
        why = "a shared header includes only shared headers and core/";
      if (!why && !map.shared.count(t) && rank(file).first >= 0 && rank(t) > rank(file)) {
        if (roomOf(t) != roomOf(file))
          why = "room " + roomOf(t) + " above room " + roomOf(file);
        else
          why = (subRoomOf(t).empty() ? "the files of " + roomOf(t) : "sub-room " + subRoomOf(t)) +
                " above sub-room " + subRoomOf(file);
      }
      if (why) bad.push_back(file + ":" + std::to_string(i.line) + ": includes " + t + " (" + *why + ")");
    }
  }
  for (const std::string& h : map.shared)
    if (files.count(h) && !sharedUsed.count(h))
      bad.push_back(h + ": a shared header that no lower room includes");

  // bench/ and fuzz/: a quoted include is looked up beside the file, then
  // in src/, include/ and tests/ (where a test include path would find it).
  const fs::path tests = fs::weakly_canonical(root / "tests");
  for (const char* outside : {"bench", "fuzz"}) {
    if (!fs::exists(root / outside)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / outside)) {
      if (!e.is_regular_file() || !isSource(e.path())) continue;
      for (const Include& i : quotedIncludes(e.path())) {
        for (const fs::path& base : {e.path().parent_path(), root / "src", root / "include", root / "tests"}) {
          const fs::path p = fs::weakly_canonical(base / i.target);
          if (!fs::exists(p)) continue;
          const std::string underTests = rel(p, tests);
          if (!startsWith(underTests, ".."))
            bad.push_back(rel(e.path(), root) + ":" + std::to_string(i.line) + ": includes tests/" +
                          underTests + " (bench/ and fuzz/ include nothing of tests/)");
          break;
        }
      }
    }
  }
  return bad;
}

std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

const fs::path kSource = ZQ_SOURCE_DIR;

// ---- the real tree ----------------------------------------------------------

TEST(IncludeDirection, TheMapHoldsTheStackAndTheSubRoomRules) {
  const RoomMap map = readMap(kSource / "src" / "README.md");
  EXPECT_TRUE(map.errors.empty()) << lines(map.errors);
  EXPECT_EQ(map.rooms, (std::vector<std::string>{"core/", "runtime/", "linalg/", "options/", "model/", "eval/",
                                                 "presolve/", "interior/", "active/", "cuts/", "solve/",
                                                 "treesearch/", "mip/", "api/"}));
  std::map<std::string, Folder> rows;
  for (const Folder& f : map.folders) {
    EXPECT_TRUE(rows.emplace(f.path, f).second) << f.path << " has two rows";
  }
  auto has = [](const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  // The task framework stands on core/ and runtime/ alone.
  ASSERT_TRUE(rows.count("treesearch/framework/"));
  EXPECT_EQ(rows["treesearch/framework/"].only, (std::vector<std::string>{"core/", "runtime/"}));
  // The tree search's other sub-rooms keep away from mip/ and api/.
  for (const char* sub : {"search", "heuristics", "heuristics/fjump", "node", "node/branching", "node/cuts",
                          "node/relaxation", "run"}) {
    const std::string path = std::string("treesearch/") + sub + "/";
    ASSERT_TRUE(rows.count(path)) << path;
    EXPECT_TRUE(has(rows[path].never, "mip/") && has(rows[path].never, "api/")) << path;
  }
  // Its sub-rooms are stacked, the framework at the bottom, the entry on top.
  EXPECT_EQ(map.stacks.at("treesearch/"),
            (std::vector<std::string>{"treesearch/framework/", "treesearch/search/", "treesearch/heuristics/",
                                      "treesearch/node/", "treesearch/run/"}));
  // The cuts reach the tree search and the MIP methods only through the
  // context's routine table.
  EXPECT_TRUE(has(rows["cuts/"].never, "treesearch/") && has(rows["cuts/"].never, "mip/"));
  // The mixed-integer room: the record at the bottom, the methods on the
  // sequential branch-and-bound's tree above it.
  EXPECT_EQ(map.stacks.at("mip/"), (std::vector<std::string>{"mip/record/", "mip/bnb/", "mip/methods/"}));
  EXPECT_TRUE(rows.count("interior/linsys/"));
}

TEST(IncludeDirection, TheLibraryTheBenchmarksAndTheFuzzersKeepTheRules) {
  const std::vector<std::string> bad = check(kSource, readMap(kSource / "src" / "README.md"));
  EXPECT_TRUE(bad.empty()) << lines(bad);
  // Every source file sits in a room.
  for (const auto& e : fs::directory_iterator(kSource / "src")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().filename(), "README.md") << e.path();
    }
  }
}

// ---- a copy of the tree with one rule broken at a time -------------------------

class IncludeDirectionCopy : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("ZQ_TEST_TMP");
    const fs::path tmp = base ? fs::path(base) : fs::temp_directory_path();
    root_ = tmp / "include_direction" / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const char* dir : {"src", "include", "bench", "fuzz", "tests"})
      fs::copy(kSource / dir, root_ / dir, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<std::string> checkCopy() const { return check(root_, readMap(root_ / "src" / "README.md")); }

  // Appends a line to a file of the copy (made when missing) and returns its
  // line number.
  int append(const std::string& file, const std::string& text) const {
    const fs::path p = root_ / file;
    fs::create_directories(p.parent_path());
    int n = 0;
    {
      std::ifstream in(p);
      for (std::string l; std::getline(in, l);) ++n;
    }
    std::ofstream(p, std::ios::app) << text << "\n";
    return n + 1;
  }

  fs::path root_;
};

TEST_F(IncludeDirectionCopy, TheUnchangedCopyPasses) {
  EXPECT_TRUE(checkCopy().empty()) << lines(checkCopy());
}

// Each case adds one include to a file of the copy (the file is made when it
// is new) and expects one message that names the file and the line.
TEST_F(IncludeDirectionCopy, EachBrokenRuleIsNamedByFileAndLine) {
  struct Case {
    std::string file, include, message;  // message: the part after "file:line: "
  };
  const Case cases[] = {
      // A room includes a higher room.
      {"src/core/output.cpp", "api/solve_bridge.h", "includes api/solve_bridge.h (room api/ above room core/)"},
      {"src/core/output.cpp", "treesearch/framework/task.h",
       "includes treesearch/framework/task.h (room treesearch/ above room core/)"},
      {"src/core/output.cpp", "../api/solve_bridge.h", "includes api/solve_bridge.h (room api/ above room core/)"},
      {"src/linalg/ma27_factor.cpp", "interior/linsys/kkt_system.h",
       "includes interior/linsys/kkt_system.h (room interior/ above room linalg/)"},
      {"src/eval/mpec.cpp", "interior/barrier.h", "includes interior/barrier.h (room interior/ above room eval/)"},
      // The framework's own list, which refuses even a shared header.
      {"src/treesearch/framework/task.cpp", "options/option_rows.h",
       "includes options/option_rows.h (treesearch/framework/ includes only core/, runtime/)"},
      {"src/treesearch/framework/task.cpp", "solve/solve_entry.h",
       "includes solve/solve_entry.h (treesearch/framework/ includes only core/, runtime/)"},
      // The never lists, on a file that does not exist yet and on a
      // sub-folder, and on the cuts.
      {"src/treesearch/node/node_queue.h", "mip/methods/misqp_pass.h",
       "includes mip/methods/misqp_pass.h (treesearch/node/ never includes mip/)"},
      // A sub-room of the tree search includes one above it in the stack.
      {"src/treesearch/search/node.cpp", "treesearch/node/node_task.h",
       "includes treesearch/node/node_task.h (treesearch/search/ never includes treesearch/node/)"},
      {"src/treesearch/heuristics/fjump/solver.cpp", "treesearch/run/initial_task.h",
       "includes treesearch/run/initial_task.h (treesearch/heuristics/fjump/ never includes treesearch/run/)"},
      {"src/treesearch/heuristics/fjump/jump.cpp", "api/solve_bridge.h",
       "includes api/solve_bridge.h (treesearch/heuristics/fjump/ never includes api/)"},
      // A sub-room of the mixed-integer room includes one above it, or the
      // room's own files on top.
      {"src/mip/bnb/bnb_tree.cpp", "mip/methods/hqg.h",
       "includes mip/methods/hqg.h (mip/bnb/ never includes mip/methods/)"},
      {"src/mip/record/minlp.cpp", "mip/bnb/seq_bnb.h",
       "includes mip/bnb/seq_bnb.h (mip/record/ never includes mip/bnb/)"},
      {"src/mip/methods/hqg.cpp", "mip/mip_report.h",
       "includes mip/mip_report.h (the files of mip/ above sub-room mip/methods/)"},
      {"src/cuts/postprocess.cpp", "treesearch/framework/task.h",
       "includes treesearch/framework/task.h (cuts/ never includes treesearch/)"},
      // A shared header that would bring in more than core/.
      {"src/runtime/profile.h", "runtime/alloc.h",
       "includes runtime/alloc.h (a shared header includes only shared headers and core/)"},
      // Outside src/.
      {"bench/meta_compare.cpp", "solve/multistart_fixture.h",
       "includes tests/solve/multistart_fixture.h (bench/ and fuzz/ include nothing of tests/)"},
      {"fuzz/replay_main.cpp", "common/test_model_fixture.h",
       "includes tests/common/test_model_fixture.h (bench/ and fuzz/ include nothing of tests/)"},
      {"bench/newton_compare.cpp", "../tests/common/entry_table_util.h",
       "includes tests/common/entry_table_util.h (bench/ and fuzz/ include nothing of tests/)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " includes " + c.include);
    const fs::path p = root_ / c.file;
    const bool existed = fs::exists(p);
    std::string before;
    if (existed) {
      std::ifstream in(p);
      before.assign(std::istreambuf_iterator<char>(in), {});
    }
    const int line = append(c.file, "#include \"" + c.include + "\"");
    const std::string shown = startsWith(c.file, "src/") ? c.file.substr(4) : c.file;
    EXPECT_EQ(checkCopy(), (std::vector<std::string>{shown + ":" + std::to_string(line) + ": " + c.message}));
    if (existed) {
      std::ofstream(p, std::ios::trunc) << before;
    } else {
      fs::remove(p);
    }
  }
}

// What the rules allow stays quiet: sub-rooms of the tree search include each
// other, lower rooms and shared headers; a shared header includes core/.
TEST_F(IncludeDirectionCopy, AllowedIncludesPass) {
  append("src/treesearch/node/node_record.h", "#include \"core/context.h\"");
  append("src/treesearch/node/branching/pseudo_costs.h", "#include \"treesearch/node/node_record.h\"");
  append("src/treesearch/node/branching/pseudo_costs.h", "#include \"treesearch/framework/task.h\"");
  append("src/treesearch/node/branching/pseudo_costs.h", "#include \"solve/solve_entry.h\"");
  append("src/treesearch/node/record_user.cpp", "#include \"treesearch/node/branching/pseudo_costs.h\"");
  append("src/treesearch/heuristics/fjump/jump.cpp", "#include \"treesearch/search/node.h\"");
  append("src/treesearch/run/entry.cpp", "#include \"treesearch/node/branching/pseudo_costs.h\"");
  append("src/mip/bnb/dive.cpp", "#include \"treesearch/node/node_record.h\"");
  append("src/core/failure.cpp", "#include \"linalg/kernel_profile.h\"");
  append("src/linalg/kernel_profile.h", "#include \"core/bounds.h\"");
  append("bench/meta_compare.cpp", "#include \"solve/solve_entry.h\"");
  EXPECT_TRUE(checkCopy().empty()) << lines(checkCopy());
}

// In a stacked room a sub-room includes nothing of a sub-room above it, nor
// the room's own files (on top of the stack), even where no never list says
// so; the room's own files include every sub-room.
TEST_F(IncludeDirectionCopy, StackedSubRoomsAreRankedByTheirRows) {
  append("src/README.md", "| `eta/` | a room; sub-rooms stacked | | |");
  append("src/README.md", "| `eta/low/` | the bottom | | `eta/high/` |");
  append("src/README.md", "| `eta/high/` | the top | | |");
  append("src/eta/high/top.h", "#pragma once");
  append("src/eta/driver.h", "#include \"eta/high/top.h\"");
  append("src/eta/high/deep/part.h", "#include \"eta/high/top.h\"");
  append("src/README.md", "| `eta/high/deep/` | a deeper folder at the height of eta/high/ | | |");
  EXPECT_TRUE(checkCopy().empty()) << lines(checkCopy());
  const int fromLow = append("src/eta/low/base.h", "#include \"eta/driver.h\"");
  const int fromHigh = append("src/eta/high/top.h", "#include \"eta/driver.h\"");
  const int fromDeep = append("src/eta/high/deep/part.h", "#include \"eta/driver.h\"");
  EXPECT_EQ(checkCopy(),
            (std::vector<std::string>{
                "eta/high/deep/part.h:" + std::to_string(fromDeep) +
                    ": includes eta/driver.h (the files of eta/ above sub-room eta/high/)",
                "eta/high/top.h:" + std::to_string(fromHigh) +
                    ": includes eta/driver.h (the files of eta/ above sub-room eta/high/)",
                "eta/low/base.h:" + std::to_string(fromLow) +
                    ": includes eta/driver.h (the files of eta/ above sub-room eta/low/)",
            }));
}

// A folder without a row, and rows that do not fit: a shared header that is
// missing or that no lower room needs, a sub-room before its room, a row
// with a cell missing.
TEST_F(IncludeDirectionCopy, TheMapAccountsForEveryFolderAndEachRowFits) {
  append("src/widgets/widget.h", "#pragma once");
  append("src/README.md", "| `active/merit.h` | a record |");
  append("src/README.md", "| `runtime/gone.h` | nothing |");
  append("src/README.md", "| `zeta/sub/` | a sub-room | | |");
  append("src/README.md", "| `zeta/` | a room |");
  append("src/README.md", "| `eta/` | a room; sub-rooms stacked | | |");
  append("src/README.md", "| `eta/low/` | the bottom | | `eta/mid/`, `eta/high/` |");
  append("src/README.md", "| `eta/mid/` | forgets the top | | |");
  append("src/README.md", "| `eta/high/` | the top | | |");
  for (const char* dir : {"eta/low", "eta/mid", "eta/high"}) fs::create_directories(root_ / "src" / dir);
  EXPECT_EQ(checkCopy(), (std::vector<std::string>{
                             "zeta/sub/: a sub-room above the row of its room zeta/",
                             "zeta/: a row needs the cells holds, includes only, never includes",
                             "eta/mid/: a sub-room row that does not name eta/high/, which is above it",
                             "widgets/: a folder without a row in src/README.md",
                             "runtime/gone.h: a shared header that does not exist",
                             "active/merit.h: a shared header that no lower room includes",
                         }));
}

}  // namespace
