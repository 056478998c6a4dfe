// clipboard_targets.h: which X selection targets stand for which clipboard
// formats, both ways.  Pure functions of names; fetch.cpp and serve.cpp do the X.
//
// X to Windows: the text targets fold into CF_TEXT (the most preferred one
// offered is fetched), the meta-targets and toolkit bookkeeping are hidden,
// every other target is the registered format of its name, in the owner's
// order.  Windows to X: CF_TEXT is offered as five text targets, a
// registered format under its name, a predefined one under a CF_ name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "windows.h"

namespace plat::x11 {

// Targets that every owner of ours offers besides its data, in this order.
inline constexpr std::string_view kMetaTargets[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"};

// The place of a text target in our preference (0 best), or -1 when the
// target is not one we read as text.
int text_preference(std::string_view target);
// Whether a target never becomes a format of its own.
bool hidden_target(std::string_view target);
// How a reply of this type is decoded as text; none when it is no text type.
std::optional<Encoding> text_encoding(std::string_view type);

// Registers a format name (the core's RegisterClipboardFormat); 0 when it cannot.
using RegisterName = UINT (*)(const char* name);

struct ForeignFormat {
    UINT fmt;
    size_t target;  // index into the owner's targets: what to convert
};

// The formats of an owner's targets, in its order: CF_TEXT where its first
// text target stands, taken from its most preferred one; a target that is
// hidden, cannot be a format name, or names a format already listed is left
// out.
std::vector<ForeignFormat> formats_of_targets(const std::vector<std::string>& targets, RegisterName reg);

// How we serve a target from the data of a format.
enum class Conversion { Raw, Utf8, CompoundText, Latin1, Text };

struct OfferedTarget {
    std::string target;
    UINT fmt;
    Conversion conv;
};

// Looks up a format's registered name (the core's GetClipboardFormatName).
using FormatName = int16_t (*)(UINT fmt, char* buf, int16_t max);

// The data targets for our formats, in the clipboard's order, without the
// meta-targets; a name already offered is not offered twice.
std::vector<OfferedTarget> targets_of_formats(const std::vector<UINT>& formats, FormatName name_of);

// The target name a predefined format (below 0xC000, not CF_TEXT) is
// offered under, and back: 0 when the name is none of ours.
std::string predefined_target(UINT fmt);
UINT predefined_format(std::string_view target);

}  // namespace plat::x11
