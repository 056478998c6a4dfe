// script.cpp: parsing the offscreen script.
//
// parse_script() splits the text into lines, strips comments, reads the
// `at` prefix and hands the rest to the parser of the action, found in
// kActions.  Every error names the file and line and says what is wrong.
#include "script.h"

#include <algorithm>
#include <cstdio>

#include "driver_calls.h"
#include "text_helpers.h"

namespace plat::offscreen {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The index of the quote that closes the string opened at s[open], or npos.
size_t closing_quote(std::string_view s, size_t open) {
    for (size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

// The line up to its comment: a `#` beginning a word outside double quotes.
// A quote opens a string only where it begins a word or follows a `name:`
// that does; anywhere else it is a plain byte.
std::string_view strip_comment(std::string_view s) {
    size_t word = 0;  // where the word holding i began
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (is_space(c)) {
            word = i + 1;
        } else if (c == '"' && (i == word || s.substr(word, i - word) == "name:")) {
            i = closing_quote(s, i);
            if (i == std::string_view::npos) return s;
        } else if (c == '#' && i == word) {
            return s.substr(0, i);
        }
    }
    return s;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Splits off the first word; rest is what follows it, trimmed.
std::string_view first_word(std::string_view s, std::string_view* rest) {
    s = trim(s);
    size_t i = 0;
    while (i < s.size() && !is_space(s[i])) ++i;
    *rest = trim(s.substr(i));
    return s.substr(0, i);
}

constexpr size_t kShownWord = 40;  // bytes of a word that a message shows

// s as a message shows it, in single quotes.  (Built by appending: GCC 12
// warns falsely on "'" + std::string.)
std::string quoted(std::string_view s) {
    std::string q(1, '\'');
    q += shown(s, kShownWord);
    q += '\'';
    return q;
}


// A decimal or 0x-hex integer, optionally negative, within [lo, hi]; false with why.
bool parse_number(std::string_view s, int64_t lo, int64_t hi, int64_t* out, std::string* why) {
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) {
        *why = "bad number " + quoted(s);
        return false;
    }
    uint64_t v = 0;
    bool over = false;  // past every bound: the arithmetic stops before it overflows
    for (char c : digits) {
        uint64_t d = static_cast<uint64_t>(hex_value(c));
        if (hex_value(c) < 0 || d >= static_cast<uint64_t>(base)) {
            *why = "bad number " + quoted(s);
            return false;
        }
        over = over || v > (INT64_MAX - d) / static_cast<uint64_t>(base);
        if (!over) v = v * static_cast<uint64_t>(base) + d;
    }
    int64_t n = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (over || n < lo || n > hi) {
        *why = "number out of range " + quoted(s) + " (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
        return false;
    }
    *out = n;
    return true;
}

// Decodes the escapes \xHH, \n, \t, \\ and \" into out.
bool unescape(std::string_view s, std::string* out, std::string* why) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            *out += s[i];
            continue;
        }
        if (i + 1 >= s.size()) {
            *why = "bad escape '\\' at the end";
            return false;
        }
        char e = s[++i];
        if (e == 'n') {
            *out += '\n';
        } else if (e == 't') {
            *out += '\t';
        } else if (e == '\\' || e == '"') {
            *out += e;
        } else if (e == 'x' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            *out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            *why = "bad escape " + quoted(s.substr(i - 1, e == 'x' ? 4 : 2));
            return false;
        }
    }
    return true;
}

// The double-quoted string that s starts with, decoded; rest is what
// follows its closing quote.  False with why.
bool quoted_string(std::string_view s, std::string* out, std::string_view* rest, std::string* why) {
    size_t end = closing_quote(s, 0);
    if (end == std::string_view::npos) {
        *why = "unterminated string";
        return false;
    }
    *rest = s.substr(end + 1);
    return unescape(s.substr(1, end - 1), out, why);
}

// A double-quoted string that is the whole of s.
bool whole_string(std::string_view s, std::string* out, std::string* why) {
    std::string_view rest;
    if (!quoted_string(s, out, &rest, why)) return false;
    if (trim(rest).empty()) return true;
    *why = "text after the closing quote";
    return false;
}

// DATA of clipboard-add: "string with escapes" or hex:0A0B...
bool parse_data(std::string_view s, std::string* out, std::string* why) {
    if (s.substr(0, 4) == "hex:") {
        std::string_view h = s.substr(4);
        for (char c : h) {
            if (hex_value(c) < 0) {
                *why = "bad hex digit " + quoted(std::string_view(&c, 1));
                return false;
            }
        }
        if (h.size() % 2) {
            *why = "odd number of hex digits";
            return false;
        }
        out->clear();
        for (size_t i = 0; i < h.size(); i += 2) *out += static_cast<char>(hex_value(h[i]) * 16 + hex_value(h[i + 1]));
        return true;
    }
    if (s.empty() || s.front() != '"') {
        *why = "bad data (a \"string\" or hex:...)";
        return false;
    }
    return whole_string(s, out, why);
}

// Data is never larger than its script, so no data of a script that parses
// is too large for a memory block (a text with its NUL included).
static_assert(kMaxScriptBytes < mem::kMaxBlock);

constexpr int64_t kMaxCall = INT64_MAX;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits between a and b, ignoring the case of ASCII letters.
size_t distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (lower(a[i - 1]) != lower(b[j - 1]))});
            diag = up;
        }
    }
    return row[b.size()];
}

// " (did you mean X?)" for the known name nearest to name, or "" when none is near.
std::string suggestion(std::string_view name, const std::vector<std::string_view>& known) {
    constexpr size_t kLongest = 64;  // a long word is no misspelling: spare the work
    if (name.size() > kLongest) return "";
    std::string_view best;
    size_t best_d = std::max<size_t>(1, name.size() / 4) + 1;
    for (std::string_view k : known) {
        size_t d = distance(name, k);
        if (d < best_d) {
            best = k;
            best_d = d;
        }
    }
    return best.empty() ? "" : " (did you mean " + std::string(best) + "?)";
}

// The operation named; false with why, suggesting the nearest name.
bool operation(std::string_view name, Op* op, std::string* why) {
    if (op_by_name(name, op)) return true;
    std::vector<std::string_view> known;
    for (int i = 0; i < kOpCount; ++i) known.push_back(op_name(static_cast<Op>(i)));
    *why = "unknown operation " + quoted(name) + suggestion(name, known);
    return false;
}

struct ActionRow {
    const char* name;
    Action action;
    const char* usage;  // the arguments, for "wrong argument count"
    bool (*parse)(const ActionRow& row, std::string_view args, Line* l, std::string* why);
};

bool wrong_count(const ActionRow& row, std::string* why) {
    *why = std::string("wrong argument count (") + row.name + (row.usage[0] ? " " : "") + row.usage + ")";
    return false;
}

bool parse_none(const ActionRow& row, std::string_view args, Line*, std::string* why) {
    return args.empty() ? true : wrong_count(row, why);
}

// Reads the words of args as numbers within the ranges given.
bool parse_numbers(std::string_view args, Line* l, const int64_t (*range)[2], int n, std::string* why) {
    std::vector<std::string_view> w = words(args);
    for (int i = 0; i < n; ++i) {
        int64_t v = 0;
        if (!parse_number(w[static_cast<size_t>(i)], range[i][0], range[i][1], &v, why)) return false;
        l->args[i] = static_cast<int>(v);
    }
    l->nargs = n;
    return true;
}

constexpr int64_t kCoord[2] = {-32768, 32767};
constexpr int64_t kExtent[2] = {0, 32767};

bool parse_invalidate(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    static const int64_t range[4][2] = {{kCoord[0], kCoord[1]}, {kCoord[0], kCoord[1]}, {kExtent[0], kExtent[1]},
                                        {kExtent[0], kExtent[1]}};
    size_t n = words(args).size();
    if (n == 0) return true;
    if (n != 4) return wrong_count(row, why);
    return parse_numbers(args, l, range, 4, why);
}

bool parse_size(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    static const int64_t range[2][2] = {{kExtent[0], kExtent[1]}, {kExtent[0], kExtent[1]}};
    if (words(args).size() != 2) return wrong_count(row, why);
    return parse_numbers(args, l, range, 2, why);
}

bool parse_point(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    static const int64_t range[2][2] = {{kCoord[0], kCoord[1]}, {kCoord[0], kCoord[1]}};
    if (words(args).size() != 2) return wrong_count(row, why);
    return parse_numbers(args, l, range, 2, why);
}

// The most keys that `key` presses together.
constexpr size_t kMaxChord = 4;

// KEY, or KEY+KEY+... for `key`: each a name of input::key_named.
bool parse_keys(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    bool chord = row.action == Action::Key;
    if (words(args).size() != 1) return wrong_count(row, why);
    for (std::string_view rest = args;;) {
        size_t plus = chord ? rest.find('+') : std::string_view::npos;
        std::string_view name = rest.substr(0, plus);
        if (l->nargs == static_cast<int>(kMaxChord)) {
            *why = "more than " + std::to_string(kMaxChord) + " keys at once";
            return false;
        }
        UINT vk = input::key_named(name);
        if (!vk) {
            *why = "unknown key " + quoted(name) + " (a letter, a digit, f1 to f12, return, alt, shift, control, left, ...)";
            return false;
        }
        l->args[l->nargs++] = static_cast<int>(vk);
        if (plus == std::string_view::npos) return true;
        rest = rest.substr(plus + 1);
    }
}

bool parse_text(const ActionRow&, std::string_view args, Line* l, std::string* why) {
    return unescape(args, &l->data, why);
}

// FORMAT's name:NAME or name:"NAME", with escapes; rest is what follows it.
bool parse_name(std::string_view format, Line* l, std::string_view* rest, std::string* why) {
    std::string_view src = format.substr(5);
    if (!src.empty() && src.front() == '"') {
        std::string_view after;
        if (!quoted_string(src, &l->format_name, &after, why)) return false;
        if (!after.empty() && !is_space(after.front())) {
            *why = "text after the closing quote";
            return false;
        }
        *rest = trim(after);
    } else {
        // The name is the word right after "name:"; a space there leaves it empty.
        size_t end = 0;
        while (end < src.size() && !is_space(src[end])) ++end;
        *rest = trim(src.substr(end));
        if (!unescape(src.substr(0, end), &l->format_name, why)) return false;
    }
    if (l->format_name.empty()) {
        *why = "empty format name";
        return false;
    }
    if (l->format_name.size() > clip::kMaxName) {
        *why = "format name of " + std::to_string(l->format_name.size()) + " bytes (at most " +
               std::to_string(clip::kMaxName) + ")";
        return false;
    }
    return true;
}

bool parse_add(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    std::string_view data;
    if (args.substr(0, 5) == "name:") {
        if (!parse_name(args, l, &data, why)) return false;
        if (data.empty()) return wrong_count(row, why);
    } else {
        std::string_view format = first_word(args, &data);
        if (format.empty() || data.empty()) return wrong_count(row, why);
        int64_t v = 0;
        if (!parse_number(format, 1, 0xFFFF, &v, why)) {
            *why = "bad format " + quoted(format) + " (a number 1 to 0xFFFF or name:NAME)";
            return false;
        }
        l->format = static_cast<UINT>(v);
    }
    return parse_data(data, &l->data, why);
}

bool parse_fail(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    std::vector<std::string_view> w = words(args);
    if (w.empty() || w.size() > 2) return wrong_count(row, why);
    if (!operation(w[0], &l->fail_op, why)) return false;
    if (!op_can_fail(l->fail_op)) {
        *why = std::string(op_name(l->fail_op)) + " cannot be made to fail";
        return false;
    }
    int64_t n = 1;
    if (w.size() == 2 && !parse_number(w[1], 1, UINT32_MAX, &n, why)) return false;
    l->fail_count = static_cast<uint32_t>(n);
    return true;
}

bool parse_file(const ActionRow& row, std::string_view args, Line* l, std::string* why) {
    if (args.empty()) return wrong_count(row, why);
    if (args.front() == '"') return whole_string(args, &l->data, why);
    l->data = std::string(args);
    return true;
}

constexpr ActionRow kActions[] = {
    {"close",             Action::Close,            "",             parse_none},
    {"invalidate",        Action::Invalidate,       "[X Y W H]",    parse_invalidate},
    {"minimize",          Action::Minimize,         "",             parse_none},
    {"restore",           Action::Restore,          "",             parse_none},
    {"resize",            Action::Resize,           "W H",          parse_size},
    {"mouse-down",        Action::MouseDown,        "X Y",          parse_point},
    {"mouse-move",        Action::MouseMove,        "X Y",          parse_point},
    {"mouse-up",          Action::MouseUp,          "X Y",          parse_point},
    {"right-down",        Action::RightDown,        "X Y",          parse_point},
    {"right-up",          Action::RightUp,          "X Y",          parse_point},
    {"middle-down",       Action::MiddleDown,       "X Y",          parse_point},
    {"middle-up",         Action::MiddleUp,         "X Y",          parse_point},
    {"key-down",          Action::KeyDown,          "KEY",          parse_keys},
    {"key-up",            Action::KeyUp,            "KEY",          parse_keys},
    {"key",               Action::Key,              "KEY[+KEY...]", parse_keys},
    {"clipboard-empty",   Action::ClipboardEmpty,   "",             parse_none},
    {"clipboard-text",    Action::ClipboardText,    "TEXT",         parse_text},
    {"clipboard-add",     Action::ClipboardAdd,     "FORMAT DATA",  parse_add},
    {"clipboard-hold",    Action::ClipboardHold,    "",             parse_none},
    {"clipboard-release", Action::ClipboardRelease, "",             parse_none},
    {"fail",              Action::Fail,             "OPERATION [N]", parse_fail},
    {"screenshot",        Action::Screenshot,       "FILE",         parse_file},
};

// A row for every action, in the enum's order, so action_name can index.
constexpr bool rows_in_order() {
    int i = 0;
    for (const ActionRow& row : kActions)
        if (static_cast<int>(row.action) != i++) return false;
    return i == static_cast<int>(Action::Screenshot) + 1;
}
static_assert(rows_in_order(), "kActions has one row per Action, in order");

bool parse_action(std::string_view s, Line* l, std::string* why) {
    std::string_view args;
    std::string_view name = first_word(s, &args);
    for (const ActionRow& row : kActions) {
        if (name != row.name) continue;
        l->action = row.action;
        return row.parse(row, args, l, why);
    }
    std::vector<std::string_view> known;
    for (const ActionRow& row : kActions) known.push_back(row.name);
    *why = "unknown action " + quoted(name) + suggestion(name, known);
    return false;
}

// The `at ...:` prefix, if any, then the action.
bool parse_line(std::string_view body, Line* l, std::string* why) {
    std::string_view after;
    if (first_word(body, &after) != "at") return parse_action(body, l, why);
    size_t colon = after.find(':');
    if (colon == std::string_view::npos) {
        *why = "'at' without ':' (at start: ACTION, or at OPERATION N: ACTION)";
        return false;
    }
    std::vector<std::string_view> trigger = words(after.substr(0, colon));
    if (trigger.size() == 1 && trigger[0] == "start") {
        l->when = When::Start;
    } else if (trigger.size() == 2) {
        if (!operation(trigger[0], &l->op, why)) return false;
        int64_t n = 0;
        if (!parse_number(trigger[1], 1, kMaxCall, &n, why)) {
            *why = "bad call number " + quoted(trigger[1]) + " (1 to " + std::to_string(kMaxCall) + ")";
            return false;
        }
        l->when = When::Call;
        l->call = static_cast<uint64_t>(n);
    } else {
        *why = "bad 'at' form (at start: ACTION, or at OPERATION N: ACTION)";
        return false;
    }
    std::string_view action = trim(after.substr(colon + 1));
    if (action.empty()) {
        *why = "no action after ':'";
        return false;
    }
    return parse_action(action, l, why);
}

}  // namespace

const char* action_name(Action a) { return kActions[static_cast<int>(a)].name; }

bool clipboard_action(Action a) {
    switch (a) {
        case Action::ClipboardEmpty:
        case Action::ClipboardText:
        case Action::ClipboardAdd:
        case Action::ClipboardHold:
        case Action::ClipboardRelease:
            return true;
        default:
            return false;
    }
}

std::string too_large(const std::string& name) {
    return name + ": the script is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
}


bool parse_script(std::string_view text, const std::string& name, Script* out, std::string* err) {
    Script script;
    script.name = name;
    if (text.size() > kMaxScriptBytes) {
        *err = too_large(name);
        return false;
    }
    uint64_t number = 0;
    size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a UTF-8 byte-order mark
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view body = trim(strip_comment(text.substr(pos, end - pos)));
        pos = end + 1;
        ++number;
        if (body.empty()) continue;
        Line l;
        l.number = number;
        l.source = std::string(body);
        std::string why;
        bool ok = parse_line(body, &l, &why);
        // Lines run in file order, so a start line after others could never run first.
        if (ok && l.when == When::Start && !script.lines.empty() && script.lines.back().when != When::Start) {
            why = "'at start:' after other lines (start lines come first)";
            ok = false;
        }
        if (!ok) {
            *err = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        script.lines.push_back(std::move(l));
    }
    *out = std::move(script);
    return true;
}

}  // namespace plat::offscreen
