#pragma once

class QWidget;

// What the benchmarks read off a running program, each only while a variable they set asks for it;
// printed to the standard output as lines of a word and a monotonic time in nanoseconds.
namespace MeasurementProbes {

// With ARVENZO_HOLD_PAGE_DOWN set: once the first window listed its folder, Page Down is held on its
// file view, a key every so many milliseconds as the variable says, until the view shows its last
// row: "scroll-start <time> <rows>" and then "scroll-end <time> <keys>".
void holdPageDownOnceListed(QWidget* window);

// Prints `word` with the time now.
void reportNow(const char* word);

} // namespace MeasurementProbes
