// Formatted output of a context, the log file and the output directory.
#include "core/output.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <cerrno>
#include <cstring>

#include "core/context.h"
#include "core/failure.h"
#include "options/option_rows.h"

namespace {

// Sends each printf-style message to a host routine, the log stream or standard output, chosen
// from the context's current options. Paths are outdir and a name simply joined, so validateOutDir
// has to run before anything is opened, or "out" and "zoquel.log" would give "outzoquel.log". The
// context holds the shared state: options, log stream and host routine. When the log cannot be
// opened, the stored outmode itself is changed, so later messages go to the screen.
constexpr int kPutsBufferSize = 1025;  // 1024 characters and the terminator
constexpr const char* kDefaultLogName = "zoquel.log";

bool isDebugFileName(const char* name) { return name && std::strncmp(name, "zdbg_", 5) == 0; }

// `outdir` (if set) followed by name.
std::string buildPath(const ZQ_context* zq, const char* name) {
  std::string path = zq->opt.outdir ? zq->opt.outdir : "";
  path += name;
  return path;
}

}  // namespace

int zql_vprintf(ZQ_context* zq, const char* fmt, va_list ap) {
  if (!zq || zq->opt.outlev == optWord("outlev", "none")) return 0;
  if (zq->puts_fn && zq->output_discarded) return 0;
  if (zq->puts_fn) {
    char buf[kPutsBufferSize];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return zq->puts_fn(buf, zq->puts_user);
  }
  const int mode = zq->opt.outmode;
  FILE* log = zq->log_file;
  int file_count = 0;
  if (mode != optWord("outmode", "screen") && log) {
    // vfprintf uses up its va_list, and mode "both" formats the same arguments again for the
    // screen, so the log gets a copy.
    va_list aq;
    va_copy(aq, ap);
    file_count = std::vfprintf(log, fmt, aq);
    va_end(aq);
  }
  if (mode == optWord("outmode", "file")) {
    if (log) std::fflush(log);
    return 0;
  }
  const int screen_count = std::vfprintf(stdout, fmt, ap);
  if (mode == optWord("outmode", "both")) {
    if (log) std::fflush(log);
    std::fflush(stdout);
    // A failed write returns a negative count, which the minimum passes on: 12 for the log and -1
    // for the screen give -1.
    return log ? std::min(file_count, screen_count) : screen_count;
  }
  std::fflush(stdout);
  return 0;
}

int zql_printf(ZQ_context* zq, const char* fmt, ...) {
  if (!zq || zq->opt.outlev == optWord("outlev", "none")) return 0;
  va_list ap;
  va_start(ap, fmt);
  const int rc = zql_vprintf(zq, fmt, ap);
  va_end(ap);
  return rc;
}

void openPrintFile(ZQ_context* zq) {
  ZqOptions& o = zq->opt;
  // A log that is already open is kept, so a second call neither truncates it nor loses the
  // stream.
  if ((o.outmode != optWord("outmode", "file") && o.outmode != optWord("outmode", "both")) ||
      o.outlev == optWord("outlev", "none") || zq->puts_fn || zq->log_file) return;
  const std::string path = buildPath(zq, o.outname ? o.outname : kDefaultLogName);
  const bool append = o.outappend == optWord("outappend", "yes");
  FILE* f = std::fopen(path.c_str(), append ? "a" : "w");
  if (!f) std::fprintf(stderr, "Error opening %s.\n", path.c_str());
  if (f && append && isDebugFileName(o.outname)) std::fputs(kZqDebugFileSeparator, f);
  zq->log_file = f;
  if (!f) {
    std::fprintf(stderr, "WARNING: Could not open file %s.\n", o.outname ? o.outname : kDefaultLogName);
    std::fprintf(stderr, "         Output will be sent to the screen (outmode=%d).\n", optWord("outmode", "screen"));
    o.outmode = optWord("outmode", "screen");
  }
}

void closePrintFile(ZQ_context* zq) {
  if (zq->log_file) {
    std::fclose(zq->log_file);
    zq->log_file = nullptr;
  }
}

void validateOutDir(ZQ_context* zq) {
  // A reference to the option slot itself, so freeing or growing the string below also updates the
  // context.
  char*& dir = zq->opt.outdir;
  if (!dir) return;
  if (std::strcmp(dir, ".") == 0 || std::strcmp(dir, "./") == 0) {
    std::free(dir);
    dir = nullptr;
    return;
  }
  if (DIR* d = opendir(dir)) {
    closedir(d);
    const size_t len = std::strlen(dir);
    // The extra two bytes hold the slash and the terminator: "out" has length 3 and becomes "out/"
    // in 5 bytes. If realloc fails, the old block is untouched and dir still owns it.
    if (len == 0 || dir[len - 1] != '/') {
      // String options live in plain heap blocks (the release frees them
      // with free()), so the slot grows in place.
      char* grown = zqAllocSeamFails() ? nullptr : static_cast<char*>(std::realloc(dir, len + 2));
      if (!grown) throwAllocError(zq);
      dir = grown;
      dir[len] = '/';
      dir[len + 1] = '\0';
    }
    return;
  }
  // Saved at once, since the printing below can change errno.
  const int err = errno;
  zql_printf(zq, "WARNING: Could not find outdir '%s'.\n", dir);
  switch (err) {
    case ENOENT:
      zql_printf(zq, "         Unix error = ENOENT (no such entry).\n");
      break;
    case ENOTDIR:
      zql_printf(zq, "         Unix error = ENOTDIR (not a directory).\n");
      break;
    case EACCES:
      zql_printf(zq, "         Unix error = EACCES (access denied).\n");
      break;
    default:
      zql_printf(zq, "         Unix error = %d\n", err);
      break;
  }
  zql_printf(zq, "         Output files will be in the current directory.\n");
  // Freed only after the warning that prints it. With a null outdir, buildPath returns the bare
  // name.
  std::free(dir);
  dir = nullptr;
}

FILE* openOutputFile(ZQ_context* zq, const char* name, int useOutAppend, int append) {
  // With useOutAppend at 1 the append argument is ignored: append 1 still truncates unless
  // outappend is "yes".
  const bool app = (useOutAppend == 1 && zq->opt.outappend == optWord("outappend", "yes")) || (useOutAppend != 1 && append == 1);
  const std::string path = buildPath(zq, name);
  FILE* f = std::fopen(path.c_str(), app ? "a" : "w");
  if (!f) std::fprintf(stderr, "Error opening %s.\n", path.c_str());
  if (f && app && isDebugFileName(name)) std::fputs(kZqDebugFileSeparator, f);
  return f;
}
