#pragma once

#include <QString>

#include <chrono>

// The time a run over `count` pages still needs, from the time its first `done` pages took, as
// the progress shows it: "noch etwa 4 Minuten", "noch etwa 1 Stunde 20 Minuten", "noch weniger
// als eine Minute". Empty before the first page is done and once every page is.
QString timeLeftText(std::chrono::milliseconds elapsed, int done, int count);
