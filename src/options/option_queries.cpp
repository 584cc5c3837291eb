// Option queries: name, identifier, type, value words and documentation of
// an option, and the release text. They read only the constant table: no
// lock, nothing written to the context.
#include <cstring>

#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_table.h"
#include "core/output.h"

namespace {

constexpr const char* kReleaseText = "Zoquel 14.0.0";

// Copies len characters of text and a terminating zero when they fit.
int copyText(const char* text, std::size_t len, char* buf, std::size_t size) {
  if (!buf || len >= size) return ZQ_RC_BAD_PARAM_INPUT;
  std::memcpy(buf, text, len);
  buf[len] = '\0';
  return 0;
}

int copyText(const char* text, char* buf, std::size_t size) {
  return copyText(text, std::strlen(text), buf, size);
}

// Shared frame of the queries by identifier: context check, guard, lookup.
template <class Body>
int queryRow(ZQ_context* zq, const char* fn, int id, Body&& body) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, fn, [&] {
    const ZqOptDesc* d = zqOptQueryRow(id);
    return d ? body(*d) : ZQ_RC_BAD_PARAM_INPUT;
  });
}

}  // namespace

int ZQL_get_param_name(ZQ_context_ptr zq, int id, char* buf, size_t size) {
  return queryRow(zq, "ZQL_get_param_name", id, [&](const ZqOptDesc& d) { return copyText(d.name, buf, size); });
}

int ZQL_get_param_doc(ZQ_context_ptr zq, int id, char* buf, size_t size) {
  return queryRow(zq, "ZQL_get_param_doc", id, [&](const ZqOptDesc& d) { return copyText(d.doc, buf, size); });
}

int ZQL_get_param_type(ZQ_context_ptr zq, int id, int* type) {
  return queryRow(zq, "ZQL_get_param_type", id, [&](const ZqOptDesc& d) {
    if (!type) return ZQ_RC_NULL_POINTER;
    *type = d.type;
    return 0;
  });
}

int ZQL_get_num_param_values(ZQ_context_ptr zq, int id, int* count) {
  return queryRow(zq, "ZQL_get_num_param_values", id, [&](const ZqOptDesc& d) {
    if (!count) return ZQ_RC_NULL_POINTER;
    *count = zqOptWordCount(d);
    return 0;
  });
}

int ZQL_get_param_value_doc(ZQ_context_ptr zq, int id, int index, char* buf, size_t size) {
  return queryRow(zq, "ZQL_get_param_value_doc", id, [&](const ZqOptDesc& d) {
    const char* word;
    std::size_t len;
    if (!zqOptWord(d, index, &word, &len)) return ZQ_RC_BAD_PARAM_INPUT;
    return copyText(word, len, buf, size);
  });
}

int ZQL_get_param_id(ZQ_context_ptr zq, const char* name, int* id) {
  if (zql_magic_check(zq, 0, "ZQL_get_param_id")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (!name || !id) return ZQ_RC_NULL_POINTER;
    // The other names come first, so that a deprecated spelling of a row's
    // own name warns before the row would match silently.
    for (const ZqOptName& n : kOptNames) {
      if (n.kind == kNameSpelling || !n.name || !zqOptNameEqual(name, n.name)) continue;
      if (n.kind != kNameAlias) zqOptPrintDeprecation(zq, n);
      if (n.kind == kNameRetired) return ZQ_RC_BAD_PARAM_INPUT;
      *id = n.id;
      return 0;
    }
    for (const ZqOptDesc& d : kOptTable) {
      const bool named = !(d.flags & kOptHidden) || (d.flags & kOptIdByName);
      if (!named || !zqOptNameEqual(name, d.name)) continue;
      if (const ZqOptName* dep = zqOptRowDeprecation(d.id)) zqOptPrintDeprecation(zq, *dep);
      *id = d.id;
      return 0;
    }
    return ZQ_RC_BAD_PARAM_INPUT;
  });
}

void ZQL_get_release(int length, char* buffer) {
  if (!buffer) return;
  if (length <= 0) {
    buffer[0] = '\0';
    return;
  }
  // strncpy pads with zeros up to length when the text is shorter.
  std::strncpy(buffer, kReleaseText, std::size_t(length));
  buffer[length] = '\0';
}

int ZQ_get_param_name(ZQ_context_ptr zq, int id, char* buf, size_t size) {
  return ZQL_get_param_name(zq, id, buf, size);
}
int ZQ_get_param_doc(ZQ_context_ptr zq, int id, char* buf, size_t size) {
  return ZQL_get_param_doc(zq, id, buf, size);
}
int ZQ_get_param_type(ZQ_context_ptr zq, int id, int* type) { return ZQL_get_param_type(zq, id, type); }
int ZQ_get_num_param_values(ZQ_context_ptr zq, int id, int* count) {
  return ZQL_get_num_param_values(zq, id, count);
}
int ZQ_get_param_value_doc(ZQ_context_ptr zq, int id, int index, char* buf, size_t size) {
  return ZQL_get_param_value_doc(zq, id, index, buf, size);
}
int ZQ_get_param_id(ZQ_context_ptr zq, const char* name, int* id) { return ZQL_get_param_id(zq, name, id); }
