// frames.cpp: the unwinder's return addresses, named by the executable's
// own symbol table (.symtab: static functions and compiler clones are
// there, not in the dynamic one), kept as one tree of stacks.
#include "frames.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ops.h"

namespace plat::frames {

namespace {

constexpr int kMaxDepth = 256;  // return addresses looked at; deeper frames are left out
constexpr int32_t kNotOurs = -1;
// What the build gives every symbol of the program's code built for its
// frames (its copy, loader/module.h): read by the demangler as a clone.
constexpr std::string_view kCopySuffix = ".frames";

struct Symbol {
    uintptr_t start, end;  // addresses in the running process
    const char* raw;       // into the mapped file
};

struct State {
    bool on = false;
    bool copy = false;  // the executable holds the copy: its functions alone are the program's
    void* map = nullptr;
    size_t map_size = 0;
    std::vector<Symbol> symbols;  // by start
    std::unordered_set<std::string> operations;
    std::unordered_map<uintptr_t, int32_t> by_address;  // return address to name, or kNotOurs
    std::vector<std::string> names;
    std::unordered_map<std::string, int32_t> name_index;
    std::vector<Node> nodes;
    std::unordered_map<uint64_t, uint32_t> children;  // parent << 32 | name to node
};

State g;

#ifdef __EMSCRIPTEN__
// WebAssembly has neither an unwinder that gives return addresses nor an
// ELF symbol table: the frames cannot be read there.
bool read_symbols(std::string* why) {
    *why = "the WebAssembly build cannot read the program's frames";
    return false;
}

int return_addresses(void**, int) { return 0; }

void unmap() {}
#else
int main_object(dl_phdr_info* info, size_t, void* out) {
    *static_cast<uintptr_t*>(out) = info->dlpi_addr;
    return 1;  // the first object is the executable
}

bool read_symbols(std::string* why) {
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        *why = std::string("the executable cannot be read: ") + strerror(errno);
        return false;
    }
    g.map_size = static_cast<size_t>(st.st_size);
    g.map = mmap(nullptr, g.map_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (g.map == MAP_FAILED) {
        g.map = nullptr;
        *why = std::string("the executable cannot be read: ") + strerror(errno);
        return false;
    }
    const auto* base = static_cast<const unsigned char*>(g.map);
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
    bool elf = g.map_size >= sizeof *eh && memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 &&
               eh->e_ident[EI_CLASS] == ELFCLASS64 && eh->e_shentsize == sizeof(Elf64_Shdr) &&
               eh->e_shoff + uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr) <= g.map_size;
    const auto* sections = elf ? reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff) : nullptr;
    uintptr_t bias = 0;
    dl_iterate_phdr(main_object, &bias);
    for (int i = 0; elf && i < eh->e_shnum; ++i) {
        const Elf64_Shdr& s = sections[i];
        if (s.sh_type != SHT_SYMTAB || s.sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strings = sections[s.sh_link];
        if (s.sh_offset + s.sh_size > g.map_size || strings.sh_offset + strings.sh_size > g.map_size ||
            s.sh_entsize != sizeof(Elf64_Sym) || strings.sh_size == 0)
            break;
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + s.sh_offset);
        const char* str = reinterpret_cast<const char*>(base + strings.sh_offset);
        for (size_t k = 0; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym& y = syms[k];
            // A name that does not end inside the table is not taken.
            if (ELF64_ST_TYPE(y.st_info) != STT_FUNC || y.st_size == 0 || y.st_name >= strings.sh_size ||
                !memchr(str + y.st_name, '\0', strings.sh_size - y.st_name))
                continue;
            g.symbols.push_back({bias + y.st_value, bias + y.st_value + y.st_size, str + y.st_name});
            g.copy = g.copy || std::string_view(str + y.st_name).ends_with(kCopySuffix);
        }
    }
    if (g.symbols.empty()) {
        *why = "the executable has no symbol table (a stripped build)";
        return false;
    }
    std::sort(g.symbols.begin(), g.symbols.end(), [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
    return true;
}

int return_addresses(void** out, int max) { return backtrace(out, max); }

void unmap() {
    if (g.map) munmap(g.map, g.map_size);
}
#endif

// The program's name for a symbol, or "" for one that is not the program's:
// its functions are plain C++ functions at global scope (_Z and a length),
// and the operations of windows.h are the platform's.  Where the
// executable holds the copy, only the copy's functions, the file-static
// ones too (_ZL): the platform has static helpers of its own, which carry
// no suffix.
std::string program_name(const char* raw) {
    std::string_view s(raw);
    if (s.ends_with(kCopySuffix) != g.copy) return "";
    size_t length = g.copy && s.starts_with("_ZL") ? 3 : 2;  // where the name's length is
    // raw ends with a NUL, which is no digit: "_Z" alone is not taken.
    if (!s.starts_with("_Z") || !isdigit(static_cast<unsigned char>(raw[length]))) return "";
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : "";
    std::free(demangled);
    name.resize(std::min(name.find('('), name.size()));
    if (name.empty() || name.find(':') != std::string::npos || g.operations.count(name)) return "";
    return name;
}

int32_t name_of(uintptr_t ret) {
    auto [it, fresh] = g.by_address.try_emplace(ret, kNotOurs);
    if (!fresh) return it->second;
    uintptr_t at = ret - 1;  // inside the call instruction, not after it
    auto s = std::upper_bound(g.symbols.begin(), g.symbols.end(), at,
                              [](uintptr_t a, const Symbol& y) { return a < y.start; });
    if (s == g.symbols.begin() || at >= (--s)->end) return kNotOurs;
    std::string name = program_name(s->raw);
    if (name.empty()) return kNotOurs;
    auto [n, added] = g.name_index.try_emplace(name, static_cast<int32_t>(g.names.size()));
    if (added) g.names.push_back(name);
    return it->second = n->second;
}

uint32_t child(uint32_t parent, int32_t name) {
    uint64_t key = uint64_t{parent} << 32 | static_cast<uint32_t>(name);
    auto [it, added] = g.children.try_emplace(key, static_cast<uint32_t>(g.nodes.size()));
    if (added) g.nodes.push_back({parent, g.names[static_cast<size_t>(name)]});
    return it->second;
}

}  // namespace

bool start(std::string* why) {
    stop();
    for (int op = 0; op < kOpCount; ++op) g.operations.insert(op_name(static_cast<Op>(op)));
    if (!read_symbols(why)) {
        stop();
        return false;
    }
    void* first[1];
    if (return_addresses(first, 1) < 1) {  // the unwinder is loaded here, not at the first event
        *why = "the unwinder gives no return addresses";
        stop();
        return false;
    }
    g.on = true;
    return true;
}

void stop() {
    unmap();
    g = State{};
    g.nodes.push_back({0, ""});
}

uint32_t capture() {
    if (!g.on) return 0;
    void* ret[kMaxDepth];
    int n = return_addresses(ret, kMaxDepth);
    uint32_t node = 0;
    for (int i = n - 1; i >= 0; --i) {
        int32_t name = name_of(reinterpret_cast<uintptr_t>(ret[i]));
        if (name != kNotOurs) node = child(node, name);
    }
    return node;
}

const std::vector<Node>& nodes() {
    if (g.nodes.empty()) g.nodes.push_back({0, ""});
    return g.nodes;
}

std::vector<std::string> path(uint32_t node) {
    std::vector<std::string> names;
    for (; node != 0 && node < g.nodes.size(); node = g.nodes[node].parent) names.push_back(g.nodes[node].name);
    std::reverse(names.begin(), names.end());
    return names;
}

}  // namespace plat::frames
