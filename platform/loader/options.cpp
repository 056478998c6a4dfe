// options.cpp: the platform's own command-line options.  The program never
// sees them; what follows "--" becomes its command line.
#include <string_view>

#include "drivers.h"
#include "page_writer.h"
#include "run.h"
#include "text_helpers.h"

namespace plat {

namespace {

constexpr size_t kShownWord = 40;  // bytes of an argument that a message shows

// Every option the platform does not know, "-x" as "--frobnicate", in one wording.
std::string unknown_option(std::string_view a) {
    return "unknown option '" + shown(a, kShownWord) + "' (see --help; arguments for the program come after --)";
}

// The pointer to member ties an option's name to the RunOptions string it fills, so parse_one,
// set_once and asks_output share one table and a new value option needs a row here instead of
// another branch.
struct ValueOption {
    const char* name;  // without "--"
    std::string RunOptions::*field;
};

// A row added here also counts as an output in asks_output, unless its name is excluded there as
// platform, display and pace are.
const ValueOption kValueOptions[] = {
    {"platform",   &RunOptions::platform},
    {"script",     &RunOptions::script_path},
    {"trace",      &RunOptions::trace_path},
    {"screenshot", &RunOptions::screenshot_path},
    {"trace-page", &RunOptions::trace_page_path},
    {"trace-page-frames", &RunOptions::trace_page_frames},
    {"trace-json", &RunOptions::trace_json_path},
    {"display",    &RunOptions::display},
    {"pace",       &RunOptions::pace},
};

// A value option given twice is refused: which one would count is a guess
// the user should not have to make.
bool set_once(const ValueOption& o, std::string_view value, RunOptions* opts, std::string* err) {
    // An empty field stands for "not given yet". That holds because parse_one refuses an empty
    // value before it calls this, so a stored option can't look unset.
    std::string& field = opts->*o.field;
    if (!field.empty()) {
        *err = "option --" + std::string(o.name) + " given twice";
        return false;
    }
    field = std::string(value);
    return true;
}

// --follow-clipboard: a switch, so a value is a mistake to say.
bool follow_clipboard(bool has_value, RunOptions* opts, std::string* err) {
    // The switch is stored even on failure, as false, but the false result makes parse_options
    // stop there.
    if (has_value) *err = "option --follow-clipboard takes no value";
    opts->follow_clipboard = !has_value;
    return !has_value;
}

// Reads one "--name=value" or "--name" argument; false with err.
bool parse_one(std::string_view a, RunOptions* opts, bool* help, bool* version, std::string* err) {
    // The split is at the first '=', so a value may hold more of them: --trace=a=b gives the name
    // trace and the value a=b.
    size_t eq = a.find('=');
    bool has_value = eq != std::string_view::npos;
    // parse_options passes only arguments of three characters or more that start with "--", so
    // both substr calls stay in range. "--=x" gives an empty name, which matches no row and ends
    // as an unknown option.
    std::string_view name = has_value ? a.substr(2, eq - 2) : a.substr(2);
    std::string_view value = has_value ? a.substr(eq + 1) : std::string_view();
    // Unlike the value options, these switches may be repeated: setting true twice changes
    // nothing.
    if (name == "help" || name == "version" || name == "trace-frames") {
        if (has_value) {
            *err = "option --" + std::string(name) + " takes no value";
            return false;
        }
        *(name == "help" ? help : name == "version" ? version : &opts->trace_frames) = true;
        return true;
    }
    if (name == "follow-clipboard") return follow_clipboard(has_value, opts, err);
    for (const ValueOption& o : kValueOptions) {
        if (name != o.name) continue;
        // Both "--trace" and "--trace=" arrive here with an empty value and get the same message.
        if (value.empty()) {
            *err = "option --" + std::string(name) + " needs a value (--" + std::string(name) + "=...)";
            return false;
        }
        // choose_platform dereferences what find_driver returns without a null check, so an
        // unknown name has to be stopped here.
        if (name == "platform" && !find_driver(value)) {
            *err = "bad platform '" + shown(value, kShownWord) + "' (" + driver_names() + ")";
            return false;
        }
        // The number is parsed only to refuse a bad one early. The text is what gets stored, and
        // run_program converts it again.
        uint32_t us;
        if (name == "pace" && !pace_value(std::string(value), &us, err)) return false;
        // The page and the JSON are files of their own: on a terminal or in a pipe they would be noise.
        if ((name == "trace-page" || name == "trace-json") && value == "-") {
            *err = "option --" + std::string(name) + " needs a file name (- is not allowed)";
            return false;
        }
        // Also a check whose result is dropped: page_config parses the stored list again and
        // ignores its error, relying on this refusal.
        unsigned frames;
        if (name == "trace-page-frames" && !tracepage::parse_frames(std::string(value), &frames, err)) return false;
        return set_once(o, value, opts, err);
    }
    *err = unknown_option(a);
    return false;
}

}  // namespace

bool pace_value(const std::string& value, uint32_t* us, std::string* err) {
    // Digits only, so that a sign, a space or an exponent is refused, not read half.
    bool digits = !value.empty() && value.size() <= 7 && value.find_first_not_of("0123456789") == std::string::npos;
    // The limit of seven digits keeps stoul from throwing on a huge number, but still lets 1000001
    // through, so the value is compared as well. Leading zeros count as digits: 0000005 is 5,
    // while 00000005 is refused.
    if (!digits || std::stoul(value) > 1000000) {
        *err = "bad pace '" + shown(value, kShownWord) + "' (0 to 1000000 microseconds)";
        return false;
    }
    *us = static_cast<uint32_t>(std::stoul(value));
    return true;
}

// Help and version only set their flags and the scan goes on, so "--help --frobnicate" fails with
// the unknown option instead of printing the help.
bool parse_options(int argc, char** argv, RunOptions* opts, bool* help, bool* version, std::string* err) {
    *help = *version = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // The rest is copied unread, even what looks like a platform option: "--pace=5 -- --help
        // x" leaves the arguments "--help" and "x". A final "--" leaves none.
        if (a == "--") {
            opts->args.assign(argv + i + 1, argv + argc);
            return true;
        }
        if (a == "-h") {
            *help = true;
            continue;
        }
        // A lone "-" is too short for this test and falls to the next one, as an unexpected
        // argument.
        if (a.size() >= 2 && a[0] == '-' && a.substr(0, 2) != "--") {
            *err = unknown_option(a);
            return false;
        }
        if (a.size() < 3 || a.substr(0, 2) != "--") {
            *err = "unexpected argument '" + shown(a, kShownWord) + "' (arguments for the program come after --)";
            return false;
        }
        if (!parse_one(a, opts, help, version, err)) return false;
    }
    return true;
}

// choose_platform uses this to keep quiet about falling back to offscreen. A script counts too, as
// a file or as text; trace_frames and follow_clipboard do not.
bool asks_output(const RunOptions& opts) {
    if (!opts.script_text.empty() || opts.trace_text) return true;
    for (const ValueOption& o : kValueOptions) {
        // As a string_view the name is compared by its characters; two const char pointers would
        // be compared by address.
        std::string_view n = o.name;
        if (n != "platform" && n != "display" && n != "pace" && !(opts.*o.field).empty()) return true;
    }
    return false;
}

std::string usage(const std::string& program) {
    // "usage: " and the space after the name make eight characters, so the continuation lines
    // start under the first bracket: 13 spaces for a name of five letters.
    std::string pad(program.size() + 8, ' ');
    return "usage: " + program +
           " [--platform=offscreen|x11] [--script=FILE] [--trace=FILE] [--trace-frames]\n" + pad +
           "[--screenshot=FILE] [--trace-page=FILE] [--trace-page-frames=LIST] [--trace-json=FILE]\n" + pad +
           "[--display=NAME] [--pace=MICROSECONDS] [--follow-clipboard]\n" + pad +
           "[-h|--help] [--version] [-- ARGUMENTS]\n"
           "  --platform=offscreen|x11  the desktop to run on (default: x11 when a display opens, else offscreen)\n"
           "  --script=FILE             input, one action a line (- is standard input): offscreen, or in the window\n"
           "                            with --platform=x11\n"
           "  --trace=FILE              every call and message, one a line (- is standard error)\n"
           "  --trace-frames            the program's own functions at each call and message, in the trace\n"
           "  --screenshot=FILE         the client area as PNG, when the script is done or the program ends\n"
           "  --trace-page=FILE         the run as one HTML page: timeline, folded call tree, pictures\n"
           "  --trace-page-frames=LIST  the page's pictures: a comma list of paint, caption, script, or none\n"
           "                            (default paint,caption)\n"
           "  --trace-json=FILE         the run in the Trace Event Format, for trace viewers and flame graphs\n"
           "  --display=NAME            the X display to open (x11)\n"
           "  --pace=MICROSECONDS       the least time each drawing operation takes (default 0, full speed)\n"
           "  --follow-clipboard        repaint the windows when another program changes the clipboard\n"
           "  -h, --help                this text\n"
           "  --version                 the program's name, version and description\n"
           "  -- ARGUMENTS              the program's command line\n"
           "exit code: the program's own; 2 when the run could not start, 3 when the program waits\n"
           "after the script's close request, 4 when an output could not be written\n";
}

}  // namespace plat
