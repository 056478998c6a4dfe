// clipboard_targets.cpp: the tables of text targets, hidden targets and
// the names of the predefined formats, and the two mappings over them.
#include "clipboard_targets.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "driver_calls.h"

namespace plat::x11 {

namespace {

// Read as text, best first.
constexpr std::string_view kTextTargets[] = {
    "UTF8_STRING", "text/plain;charset=utf-8", "COMPOUND_TEXT", "STRING", "TEXT", "text/plain",
};

// Never formats: ICCCM's meta-targets and side effects; the targets that
// describe the owner or where the selection lies, in ICCCM's spelling and
// in the older one of Xt's standard conversions (HOSTNAME, the addresses);
// the widget's own colours and fonts that every Motif owner offers; and
// toolkits' bookkeeping.
constexpr std::string_view kHidden[] = {
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
    "INSERT_PROPERTY", "INCR", "LENGTH", "LIST_LENGTH", "ATOM_PAIR",
    "CLIENT_WINDOW", "HOST_NAME", "HOSTNAME", "IP_ADDRESS", "DECNET_ADDRESS",
    "USER", "PROCESS", "TASK", "OWNER_OS", "CLASS", "NAME",
    "MODULE", "PROCEDURE", "CHARACTER_POSITION", "LINE_NUMBER", "COLUMN_NUMBER", "SPAN",
    "BACKGROUND", "FOREGROUND", "COLORMAP", "_MOTIF_RENDER_TABLE", "_MOTIF_ENCODING_REGISTRY",
    "TK_APPLICATION", "TK_WINDOW", "_MOTIF_CLIPBOARD_TARGETS", "_MOTIF_DEFERRED_CLIPBOARD_TARGETS",
    "_MOTIF_SNAPSHOT", "_MOTIF_EXPORT_TARGETS", "_MOTIF_LOSE_SELECTION", "_QT_SELECTION",
    "_QT_CLIPBOARD_SENTINEL", "_QT_SELECTION_SENTINEL",
};

struct Predefined {
    UINT fmt;
    std::string_view name;
};

// CF_TEXT is missing on purpose: it travels as the text targets.
constexpr Predefined kPredefined[] = {
    {CF_BITMAP,          "CF_BITMAP"},
    {CF_METAFILEPICT,    "CF_METAFILEPICT"},
    {CF_SYLK,            "CF_SYLK"},
    {CF_DIF,             "CF_DIF"},
    {CF_TIFF,            "CF_TIFF"},
    {CF_OEMTEXT,         "CF_OEMTEXT"},
    {CF_DIB,             "CF_DIB"},
    {CF_PALETTE,         "CF_PALETTE"},
    {CF_OWNERDISPLAY,    "CF_OWNERDISPLAY"},
    {CF_DSPTEXT,         "CF_DSPTEXT"},
    {CF_DSPBITMAP,       "CF_DSPBITMAP"},
    {CF_DSPMETAFILEPICT, "CF_DSPMETAFILEPICT"},
};

// MIME parameters are compared without regard to case.
bool same_target(std::string_view a, std::string_view b) {
    return a.starts_with("text/") ? same_name(a, b) : a == b;
}

// The format an owner's target stands for; 0 when it stands for none.
UINT format_of_target(std::string_view name, RegisterName reg) {
    if (hidden_target(name)) return 0;
    if (text_preference(name) >= 0) return CF_TEXT;
    if (UINT fmt = predefined_format(name)) return fmt;
    // The core takes names as C strings of at most 255 bytes.
    if (name.empty() || name.size() > 255 || name.find('\0') != std::string_view::npos) return 0;
    return reg(std::string(name).c_str());
}

}  // namespace

int text_preference(std::string_view target) {
    for (size_t i = 0; i < std::size(kTextTargets); ++i)
        if (same_target(kTextTargets[i], target)) return static_cast<int>(i);
    return -1;
}

bool hidden_target(std::string_view target) {
    return std::find(std::begin(kHidden), std::end(kHidden), target) != std::end(kHidden);
}

std::optional<Encoding> text_encoding(std::string_view type) {
    if (type == "UTF8_STRING" || same_target("text/plain;charset=utf-8", type) || same_target("text/plain", type))
        return Encoding::Utf8;
    if (type == "STRING") return Encoding::Latin1;
    // A reply typed TEXT is not what ICCCM asks for, but seen; compound text
    // holds plain Latin-1 as well.
    if (type == "COMPOUND_TEXT" || type == "TEXT") return Encoding::CompoundText;
    return std::nullopt;
}

std::vector<ForeignFormat> formats_of_targets(const std::vector<std::string>& targets, RegisterName reg) {
    std::vector<ForeignFormat> out;
    std::unordered_set<UINT> listed;
    size_t text = 0;  // CF_TEXT's place in out, once listed
    int best_text = -1;
    for (size_t i = 0; i < targets.size(); ++i) {
        UINT fmt = format_of_target(targets[i], reg);
        if (!fmt) continue;
        if (fmt == CF_TEXT) {
            int pref = text_preference(targets[i]);
            if (best_text < 0) {
                text = out.size();
                out.push_back({CF_TEXT, i});
                best_text = pref;
            } else if (pref < best_text) {
                out[text].target = i;
                best_text = pref;
            }
        } else if (listed.insert(fmt).second) {
            out.push_back({fmt, i});
        }
    }
    return out;
}

std::vector<OfferedTarget> targets_of_formats(const std::vector<UINT>& formats, FormatName name_of) {
    std::vector<OfferedTarget> out;
    std::unordered_set<std::string> offered;
    auto offer = [&](std::string target, UINT fmt, Conversion conv) {
        if (offered.insert(target).second) out.push_back({std::move(target), fmt, conv});
    };
    for (UINT fmt : formats) {
        if (fmt == CF_TEXT) {
            offer("UTF8_STRING", fmt, Conversion::Utf8);
            offer("text/plain;charset=utf-8", fmt, Conversion::Utf8);
            offer("COMPOUND_TEXT", fmt, Conversion::CompoundText);
            offer("STRING", fmt, Conversion::Latin1);
            offer("TEXT", fmt, Conversion::Text);
            continue;
        }
        std::string name;
        if (fmt >= 0xC000) {
            char buf[256];
            int16_t n = name_of(fmt, buf, sizeof buf);
            if (n <= 0) continue;
            name.assign(buf, static_cast<size_t>(n));
            // A name that readers take for text or bookkeeping would be misread.
            if (hidden_target(name) || text_preference(name) >= 0) continue;
        } else {
            name = predefined_target(fmt);
        }
        offer(std::move(name), fmt, Conversion::Raw);
    }
    return out;
}

std::string predefined_target(UINT fmt) {
    for (const Predefined& p : kPredefined)
        if (p.fmt == fmt) return std::string(p.name);
    char buf[16];
    snprintf(buf, sizeof buf, "CF_0x%04X", fmt);
    return buf;
}

UINT predefined_format(std::string_view target) {
    for (const Predefined& p : kPredefined)
        if (p.name == target) return p.fmt;
    unsigned fmt = 0;
    int used = 0;
    if (target.size() != 9 || sscanf(std::string(target).c_str(), "CF_0x%4X%n", &fmt, &used) != 1 || used != 9)
        return 0;
    // Only the form predefined_target writes, for a number it writes it for.
    if (fmt == 0 || fmt == CF_TEXT || fmt >= 0xC000 || predefined_target(fmt) != target) return 0;
    return fmt;
}

}  // namespace plat::x11
