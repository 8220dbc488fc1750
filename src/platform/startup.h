#pragma once

/// Every program calls this first, before any thread exists: sets LC_CTYPE to a UTF-8 locale (the user's when it
/// is UTF-8, else "C.UTF-8"), which the MediaInfo library needs to open non-ASCII file names; and has every large
/// block of memory go back to the system when it is freed.
void PrepareProcess();
