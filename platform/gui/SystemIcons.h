#pragma once

// Also reachable as "icons/SystemIcons.h".
#include "icons/SystemIcons.h"
