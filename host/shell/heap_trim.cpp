#include "heap_trim.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Long enough for a page's boot (its scripts, the session, the first whole render) to be
// over, so that what it freed goes back too.
constexpr int kTrimDelayMs = 1000;

}  // namespace

void trimHeapSoon() {
#if defined(__GLIBC__)
  static QTimer* timer = [] {
    auto* t = new QTimer;  // lives as long as the process, like the heap it trims
    t->setSingleShot(true);
    t->setInterval(kTrimDelayMs);
    QObject::connect(t, &QTimer::timeout, [] { ::malloc_trim(0); });
    return t;
  }();
  timer->start();  // a later load starts the wait again
#endif
}
