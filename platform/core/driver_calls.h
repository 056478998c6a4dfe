// driver_calls.h: what a driver may call in the core, by subject.  A driver
// includes this and the table (driver.h), nothing else of the core; each
// subject's own header says what its calls do.
#pragma once

// Input: what the user did outside, posted to the queue as the original
// posted it (input::mouse, input::close, input::resize, ...).
#include "input.h"

// The clipboard's foreign owner: another program's actions
// (clip::foreign_hold, foreign_empty, foreign_add, foreign_offer,
// foreign_render), what is on the clipboard now (clip::format_count,
// format_at, data_of, holder_window, owner_window, register_format), and
// the bytes of its blocks (mem::peek, mem::share, mem::asked).
#include "clipboard.h"
#include "memory.h"

// The desktop's queries: its windows as a driver shows them
// (window_info, window_framebuffer, main_window, last_picture,
// drag_limit), and their damage handed over (present_damage).
#include "desktop.h"
#include "raster.h"

// Names as the desktop compares them, and Windows-1252's characters.
#include "cp1252.h"
#include "names.h"

// The operations' counts and the call triggers (op_name, g_op_state,
// g_trigger_hook), and comments in the trace.
#include "ops.h"
#include "trace.h"
