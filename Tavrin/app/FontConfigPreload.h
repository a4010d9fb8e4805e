#pragma once

#include <thread>

// Loads the system's font configuration (fontconfig's configuration files and font caches) on a thread
// of its own from the program's first moment, beside the making of the application object and the
// window: the first text the program lays out would otherwise wait for it. Joins that thread when it
// goes. Make one before the application object, in the same scope.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();

    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

private:
    std::thread m_thread;
};
