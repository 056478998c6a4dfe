// Before a program starts in the page: the page's handle on its memory,
// which may grow (the buffer is fetched again each time).
Module["memoryBuffer"] = function () { return wasmMemory.buffer; };
// A worker lets go of its compiled module once instantiated; the trace's
// names of functions (symbols.cpp) are read from it later.
if (Module["wasmModule"]) Module["namesModule"] = Module["wasmModule"];
