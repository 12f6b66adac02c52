#pragma once

#include <QString>

#include <benchmark/benchmark.h>

class Logbook;

// The four writes of the import and of its undo, timed the same way on every store, so that an
// undo can be set against the save it takes back. Each runs on the synthetic logbook's save
// routes and allocation summit (SyntheticLogbook::cases()).
namespace SaveOperations {

// Ten new comments appended to one of the save routes, in turn.
void knownRouteSaves(benchmark::State &state, Logbook &logbook);
// The next key of a summit with many routes, and the insert. A summit whose keys run out (999
// routes) hands over to one of its own (`spare` counts them, kept by the caller per store), so
// any number of iterations and repetitions stores new keys only.
void newRouteSaves(benchmark::State &state, Logbook &logbook, int &spare);
// The undo of an append: a save route's comments put back to what they were before ten comments
// were appended; the append itself is not timed.
void commentsPutBack(benchmark::State &state, Logbook &logbook);
// The undo of a new-route save: a route stored (not timed) at the next key of a summit with many
// routes, then deleted if it is still as stored.
void newRoutesDeleted(benchmark::State &state, Logbook &logbook);

} // namespace SaveOperations
