// Before a program starts in the page: the page's handle on its memory,
// which may grow (the buffer is fetched again each time).
Module["memoryBuffer"] = function () { return wasmMemory.buffer; };
