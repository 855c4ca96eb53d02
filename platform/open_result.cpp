/*
 * Picks the words for a failed open; a refusal wins over the error number.
 */
#include "platform/open_result.h"

#include <locale.h>
#include <string.h>

namespace platform {

std::string reasonOf(const OpenResult& result) {
  if (!result.refusal.empty()) return std::string(result.refusal);
  // Created once, on first use, and never freed.
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return cLocale != static_cast<locale_t>(0) ? ::strerror_l(result.error, cLocale)
                                             : ::strerror(result.error);
}

}  // namespace platform
