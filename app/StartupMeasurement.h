#pragma once

#include <functional>

class QWidget;

// For start-up measurements (bench/README.md). With ZACKENWELT_EXIT_AFTER_SHOW=1 the program
// prints "shown <milliseconds since the epoch>" once its window is first drawn. When
// ZACKENWELT_TAKE_OVER_PAGE names a URL, that page is then loaded into the window's WebBrowser2
// and taken over; its message boxes are printed ("message <text>") instead of shown. Then it
// prints "peak-rss-kb <peak resident memory of this process>" and quits. Without the variable
// nothing happens.
namespace StartupMeasurement {

void installIfRequested(QWidget &window, std::function<void()> takeOver = {});

} // namespace StartupMeasurement
