#include "FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

// fontconfig keeps one current configuration for the process and makes it safely from any thread: a
// later call (Qt's, when its font database is first used) finds it made.
FontConfigPreload::FontConfigPreload() : m_thread([] { FcInit(); }) {}

FontConfigPreload::~FontConfigPreload() {
    m_thread.join();
}
