// symbols.cpp: dladdr for the trace's names of window procedures.  A
// function pointer in WebAssembly is an index into the function table;
// the module's name section (kept by --profiling-funcs) gives the symbol
// of the function there, as the ELF symbol table does natively.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include <emscripten.h>

namespace {

// The symbol of table entry index, as a new string (free it), or null.
EM_JS(char*, table_symbol, (uintptr_t index), {
    if (!Module.symbolNames) {
        const names = new Map();
        // The module: the page's thread keeps it as wasmModule; a worker's, let go of
        // once instantiated, is kept for this by the page's pre-js (page_pre.js).
        const module = typeof wasmModule !== "undefined" && wasmModule ? wasmModule : Module["namesModule"];
        const sections = module ? WebAssembly.Module.customSections(module, "name") : [];
        if (sections.length) {
            const b = new Uint8Array(sections[0]);
            let p = 0;
            const leb = () => {
                let v = 0, shift = 0, c;
                do { c = b[p++]; v += (c & 0x7f) * 2 ** shift; shift += 7; } while (c & 0x80);
                return v;
            };
            while (p < b.length) {
                const id = b[p++], size = leb(), end = p + size;
                if (id === 1) {  // the function names: index, name
                    for (let n = leb(); n > 0; --n) {
                        const i = leb(), len = leb();
                        names.set(i, new TextDecoder().decode(b.subarray(p, p + len)));
                        p += len;
                    }
                }
                p = end;
            }
        }
        Module.symbolNames = names;
    }
    let f = null;
    try { f = wasmTable.get(index); } catch (e) {}
    const name = f && Module.symbolNames.get(Number(f.name));
    if (!name) return 0;
    const n = lengthBytesUTF8(name) + 1, s = _malloc(n);
    stringToUTF8(name, s, n);
    return s;
});

}  // namespace

extern "C" int dladdr(const void* addr, Dl_info* info) {
    // Kept for the life of the process, as the names of a symbol table are.
    static std::map<uintptr_t, std::string> known;
    const uintptr_t index = reinterpret_cast<uintptr_t>(addr);
    auto it = known.find(index);
    if (it == known.end()) {
        char* name = table_symbol(index);
        if (!name) return 0;
        it = known.emplace(index, name).first;
        std::free(name);
    }
    *info = Dl_info{nullptr, nullptr, it->second.c_str(), nullptr};
    return 1;
}
