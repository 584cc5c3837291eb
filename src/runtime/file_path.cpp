// File-name helpers.
#include "runtime/file_path.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "runtime/alloc.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::FILE* zqOpenInputFile(const char* path) {
  if (!path) return nullptr;
  std::FILE* f = std::fopen(path, "r");
  if (!f) return nullptr;
  struct stat st;
  // Checks the open descriptor rather than the path, so the answer concerns the very file that
  // will be read.
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// "a/b.txt" gives 3. "dir.d/file" gives its length 10, since the separator is met before the dot;
// "dir/.rc" gives 7, as the dot opens the name.
int getFileExtensionIndex(const char* path) {
  if (!path) return 0;
  const int n = int(std::strlen(path));
  for (int i = n - 1; i > 0; --i) {
    if (path[i] == '.') return isSeparator(path[i - 1]) ? n : i;
    if (isSeparator(path[i])) return n;
  }
  return n;
}

// path and suffix must not be null. For "model.log" and "_2" the extension is at 5, so 5, 2 and 4
// characters are copied and the terminator lands at 11: "model_2.log".
void addSuffixToFilePath(ZQ_context* zq, const char* path, const char* suffix, char** out) {
  const size_t plen = std::strlen(path);
  const size_t slen = std::strlen(suffix);
  const size_t ext = size_t(getFileExtensionIndex(path));
  // Built before the old string is freed, so that path may be *out itself.
  char* s = nullptr;
  zql_malloc_char(zq, &s, int64_t(plen + slen + 1));
  std::memcpy(s, path, ext);
  std::memcpy(s + ext, suffix, slen);
  std::memcpy(s + ext + slen, path + ext, plen - ext);
  s[plen + slen] = '\0';
  zql_free_char(out);
  *out = s;
}

void addIntSuffixToFilePath(ZQ_context* zq, const char* path, int number, char** out) {
  // Large enough for the longest case, "_-2147483648", with its terminator.
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%d", number);
  addSuffixToFilePath(zq, path, suffix, out);
}
