#include "search/matching.h"

#include <ostream>
#include <string>

namespace {

// An empty wanted text is no condition.
bool text_passes(const std::string& have, const std::string& want) {
  return want.empty() || want == have;
}

// A bound pair other than 0 and 0 is an inclusive range; otherwise a wanted
// value other than 0 must be met exactly; otherwise there is no condition.
bool number_passes(unsigned have, unsigned want, unsigned low, unsigned high) {
  if (low != 0 || high != 0) return low <= have && have <= high;
  return want == 0 || want == have;
}

}  // namespace

bool meets_conditions(const Medium& l, const Medium& r) {
  if (l.kind() != r.kind()) return false;
  if (!text_passes(l.title(), r.title())) return false;
  if (!text_passes(l.author(), r.author())) return false;
  if (!text_passes(l.rating(), r.rating())) {
    if (std::ostream* trace = r.trace())
      *trace << "this：" << l.rating() << " rhv：" << r.rating() << std::endl;
    return false;
  }
  if (!text_passes(l.publisher(), r.publisher())) return false;
  if (!text_passes(l.isbn(), r.isbn())) return false;
  if (r.status_criterion() && l.available() != r.available()) return false;
  if (!number_passes(l.year(), r.year(), r.year_low(), r.year_high())) return false;
  if (!number_passes(l.pages(), r.pages(), r.pages_low(), r.pages_high())) return false;
  if (!text_passes(l.country(), r.country())) return false;
  if (!number_passes(l.length(), r.length(), r.length_low(), r.length_high())) return false;
  if (!number_passes(l.width(), r.width(), r.width_low(), r.width_high())) return false;
  if (!text_passes(l.producer(), r.producer())) return false;
  return number_passes(l.duration(), r.duration(), r.duration_low(), r.duration_high());
}
