#pragma once

#include <QString>

#include <chrono>

// The time a run over `count` pages still needs, from the time its first `done` pages took, as
// the progress shows it: "noch etwa 4 Minuten", "noch etwa 1 Stunde 20 Minuten", "noch weniger
// als eine Minute". Empty before the first page is done and once every page is.
QString timeLeftText(std::chrono::milliseconds elapsed, int done, int count);

// The least time a run over `pages` pages takes when two page loads are at least `pause` apart
// (n pages, n - 1 pauses), said so that it never says more than the run will take: rounded down,
// "45 Sekunden", "5 Minuten", "1 Stunde 20 Minuten". Empty when the pauses come to less than a
// second.
QString leastDurationText(qint64 pages, std::chrono::milliseconds pause);
