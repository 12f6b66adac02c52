#pragma once

#include <QString>

// The guidance for a first start without the logbook alias: the program is usually started from
// the desktop's menu, so the message has to say what to do, not only what is missing. It names
// the configuration file that lacks the alias, points to the set-up dialog that its box offers, and
// gives the terminal commands that register an existing logbook, or make the demo logbook and
// register it. Paths are quoted for the shell
// where they need it, so the commands can be copied as they stand.
QString firstStartHint(const QString &alias, const QString &configFilePath, const QString &demoLogbookPath);

// The same hint as rich text for its box: each command stands on its own line, never broken in
// the middle of a path, and copies as it stands.
QString firstStartHintHtml(const QString &alias, const QString &configFilePath, const QString &demoLogbookPath);

// Where the hint suggests making the demo logbook: zackenwelt-import/demo-logbook.sqlite under the
// user's data directory ($XDG_DATA_HOME, normally ~/.local/share), as scripts/run.sh does.
QString demoLogbookPath();
