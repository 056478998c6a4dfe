// atom_names.cpp: the cache of atom names (atom_names.h).
//
// An owner may list thousands of atoms with names of up to 64 KiB each: a
// name longer than any we use is kept as none, the server is asked a batch
// at a time so that xcb never holds more than one batch of replies, and
// the cache is emptied when it would pass its bound of bytes.
#include "atom_names.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "connection.h"

namespace plat::x11 {

namespace {

// Replies waited for at once.
constexpr size_t kBatch = 64;
// What a cached record costs besides its name's bytes: the map's node and
// the string's own record.
constexpr size_t kRecordBytes = 64;

void keep(xcb_atom_t a, const std::string& name) {
    AtomNames& cache = g_x.clipboard.names;
    size_t cost = name.size() + kRecordBytes;
    if (cache.bytes + cost > kAtomNamesBytes) {
        cache.by_atom.clear();
        cache.bytes = 0;
    }
    cache.by_atom[a] = name;
    cache.bytes += cost;
}

// Asks the server for the names of atoms, none of them cached, into got.
void ask(const std::vector<xcb_atom_t>& atoms, std::unordered_map<xcb_atom_t, std::string>* got) {
    for (size_t at = 0; at < atoms.size(); at += kBatch) {
        size_t end = std::min(atoms.size(), at + kBatch);
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (size_t i = at; i < end; ++i) cookies.push_back(xcb_get_atom_name(g_x.c, atoms[i]));
        for (size_t i = at; i < end; ++i) {
            xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(g_x.c, cookies[i - at], nullptr);
            size_t n = r ? static_cast<size_t>(xcb_get_atom_name_name_length(r)) : 0;
            std::string name = n <= kLongestNeededName ? std::string(xcb_get_atom_name_name(r), n) : "";
            free(r);
            keep(atoms[i], name);
            (*got)[atoms[i]] = std::move(name);
        }
    }
    after_reply();
}

}  // namespace

std::vector<std::string> names_of(const std::vector<xcb_atom_t>& atoms) {
    const std::unordered_map<xcb_atom_t, std::string>& cached = g_x.clipboard.names.by_atom;
    // Each unknown atom asked once, however often it is listed; what this
    // call found is its own, whatever the cache lets go meanwhile.
    std::unordered_map<xcb_atom_t, std::string> got;
    std::vector<xcb_atom_t> unknown;
    for (xcb_atom_t a : atoms) {
        if (got.count(a)) continue;
        auto it = cached.find(a);
        got[a] = it != cached.end() ? it->second : "";
        if (it == cached.end()) unknown.push_back(a);
    }
    ask(unknown, &got);
    std::vector<std::string> out;
    out.reserve(atoms.size());
    for (xcb_atom_t a : atoms) out.push_back(got[a]);
    return out;
}

}  // namespace plat::x11
