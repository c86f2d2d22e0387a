#pragma once

// Gives memory that large, short-lived work freed back to the system. The C library keeps freed
// heap for reuse, and after a few large images it keeps much of it: without this, a process that
// closed its editors can stay a hundred megabytes above its resting size for good.
namespace HeapRelease {

// Returns freed heap and Qt's pixmap cache once the program has been idle for `seconds` after the
// last call (each call starts the wait afresh). Main thread only.
void whenIdle(int seconds = 5);

// Does it now.
void now();

// Returns the C library's freed heap now, leaving Qt's caches alone; any thread.
void trim();

} // namespace HeapRelease
