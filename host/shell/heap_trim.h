#pragma once

// Loading a page leaves the UI thread's heap with much freed memory still resident (the
// page's files as they were served, command replies, the engine's own start-up work). A
// while after the last page load, once things have quietened, the free memory is handed
// back to the system. Does nothing where the C library offers no such call.
void trimHeapSoon();
