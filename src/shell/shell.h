// The platform layer the core is written against. No GTK, WebKit or X11 type appears here: the
// same core runs on the desktop (gtk/) and in tests (headless/). One header per subject; this one
// brings them all.
#pragma once

#include "shell/app.h"
#include "shell/autostart.h"
#include "shell/config.h"
#include "shell/display.h"
#include "shell/events.h"
#include "shell/files.h"
#include "shell/log.h"
#include "shell/menu_bar.h"
#include "shell/menus.h"
#include "shell/pages.h"
#include "shell/png.h"
#include "shell/registry.h"
#include "shell/shortcuts.h"
#include "shell/threads.h"
#include "shell/types.h"
#include "shell/windows.h"
