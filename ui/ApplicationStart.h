#pragma once

// Names the application; called right after the application object is made.
void nameApplication();

// Builds the main window and the grade dialog, shows the window and runs the event loop.
// Returns the program's exit code: 1 when the grade dialog cannot be built.
int runApplication();
