#pragma once

// The end of the program once its event loop is over and the application's own objects are gone.
// By then everything the user's data depends on is done or under way: destroying TavrinApp closes the
// settings, journals and workspace files, and what they still write runs on Qt's global thread pool.
// What is left, destroying the QApplication and running the static destructors, mostly gives back
// memory and joins threads the system would end anyway, and makes quitting several milliseconds
// longer.
class ProgramEnd {
public:
    // Waits for every job on Qt's global thread pool (including those they start meanwhile), and for
    // the PDF engine's work unless the program let it go (PdfEngineThreads::leaveRunningWorkAtExit), then
    // ends the process with `code` without Qt's teardown. Returns instead, having waited, when that
    // teardown still does something for the user: when this program owns the clipboard or the
    // selection, the platform hands their contents on to the desktop as the application is destroyed.
    // The caller then destroys the application and returns as usual.
    static void finishUnlessTeardownMatters(int code);
};
