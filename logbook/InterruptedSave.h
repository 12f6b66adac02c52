#pragma once

#include <QString>

// The route a save into the logbook is for, as the user knows it.
struct RouteBeingSaved
{
    QString key;
    QString summit;
    QString route;
};

// A save that was interrupted (the program was ended in the middle of it) and was not taken back,
// because the tables were changed since or its record cannot be used: the tables are kept as they
// are. The record of the save was set aside as `setAsideFile`; `route` is empty where the record
// does not name it.
struct InterruptedSave
{
    RouteBeingSaved route;
    QString setAsideFile;
    bool recordUnusable = false; // else: the tables were changed since
};

// What the user is told about it: what happened, which route to check and how, and what the
// set-aside file is for. Lines are broken with "\r", as the message boxes break them.
QString interruptedSaveNotice(const InterruptedSave &save);
