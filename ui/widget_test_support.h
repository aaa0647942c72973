// Shared pieces of the widget tests: one QApplication for the whole test program,
// a reference rendering to compare the view's raster with, and a way to act on a
// modal dialog while the code under test sits in its exec().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QApplication>
#include <QTimer>

#include "bitmap32.h"

namespace quiltmark {

// The raster TIdentIcon32 draws for Value at Side x Side.
std::unique_ptr<TBitmap32> ReferenceRaster(std::int32_t Value, int Side);

bool SamePixels(const TBitmap32& A, const TBitmap32& B);

// Calls Act with the first modal widget of type T that becomes active, from the event
// loop of whatever exec() is running then. The watch ends when the returned timer is
// destroyed, after Act has run, or after a few seconds, so that a dialog that never
// opens fails the test instead of hanging it.
template <class T>
[[nodiscard]] std::unique_ptr<QTimer> WhenModal(std::function<void(T*)> Act) {
  auto Timer = std::make_unique<QTimer>();
  QObject::connect(Timer.get(), &QTimer::timeout, Timer.get(),
                   [Watch = Timer.get(), Act, Ticks = 0]() mutable {
                     if (T* Modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
                       Watch->stop();
                       Act(Modal);
                     } else if (++Ticks == 500) {
                       Watch->stop();
                     }
                   });
  Timer->start(10);
  return Timer;
}

}  // namespace quiltmark
