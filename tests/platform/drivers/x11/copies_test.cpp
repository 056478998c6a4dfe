// Copies of a program on one display, under an Xvfb of each test's own:
// a later copy registers nothing and opens its own window of the first
// copy's class; the class outlives the copy that registered it; a killed
// copy leaves nothing behind; of copies started at once exactly one is
// first; one clipboard holder among our programs, whose hold stays with it
// after it closes the clipboard until another program asks; a copy started
// while the registry has no owner joins the copies that still run; and a
// registry left by a stranger, or one that cannot serve the class asked
// for, makes a first copy with a warning.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "pixels.h"
#include "xserver.h"

namespace {

using xtest::milliseconds;
using xtest::Output;
using xtest::Process;

const milliseconds kWait(15000);

struct Program {
    const char* path;
    const char* module;
    const char* cls;
    const char* idle;  // how the caption ends once the first paint is done ("" at once)
};
const Program kTavik{TAVIK_EXE, "TAVIK", "TavikClass", ""};
// A close request while ormend2 draws its first figure, before its main
// loop runs, waits for the next message; the test closes it when it is idle.
const Program kOrmend2{ORMEND2_EXE, "ORMEND2", "OrmendWMClass", " s."};

bool contains(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

// Waits for cond, which starts an X client each time: a few times a second,
// not in a storm of connections that a loaded server may refuse.
bool eventually(const std::function<bool()>& cond) {
    return xtest::wait_until(
        [&] {
            if (cond()) return true;
            std::this_thread::sleep_for(milliseconds(50));
            return false;
        },
        kWait);
}

// What the probe said of itself on standard error.
struct ProbeStart {
    unsigned instance = 0, previous = 0;
    bool registered = false;
};

ProbeStart parse_probe(const std::string& err) {
    ProbeStart s;
    size_t at = err.find("instance ");
    if (at != std::string::npos) sscanf(err.c_str() + at, "instance %u previous %u", &s.instance, &s.previous);
    s.registered = contains(err, "registered ") && !contains(err, "registered 0\n");
    return s;
}

// The results of the trace's OpenClipboard calls, one character each.
std::string open_results(const std::string& trace) {
    std::string r;
    for (size_t at = trace.find("OpenClipboard("); at != std::string::npos; at = trace.find("OpenClipboard(", at + 1)) {
        size_t end = trace.find('\n', at);
        std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t eq = line.rfind(" = ");
        if (eq != std::string::npos) r += line.substr(eq + 3);
    }
    return r;
}

// How often what occurs in s.
size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// A function's offset from the executable's load base, which a class
// record once carried as its window procedure: what a stranger plants.
std::string offset_of(const char* exe, const std::string& function) {
    std::string cmd = std::string("nm -DC --defined-only ") + exe;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return "";
    char line[512];
    std::string found;
    while (fgets(line, sizeof line, f))
        if (found.empty() && contains(line, " " + function + "(")) found = "0x" + std::string(line, strcspn(line, " "));
    pclose(f);
    return found;
}

// A hold probe's OpenClipboard results so far, one character each.
std::string probe_opens(const std::string& err) {
    std::string r;
    const std::string tag = "clipboard open ";
    for (size_t at = err.find(tag); at != std::string::npos; at = err.find(tag, at + 1))
        if (at + tag.size() < err.size()) r += err[at + tag.size()];
    return r;
}

class Copies : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x_.ok()) << x_.error(); }

    std::unique_ptr<Process> start(const char* exe, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{exe, "--platform=x11"};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<Process>(argv, x_.display());
    }

    std::unique_ptr<Process> probe(const std::string& cmdline = "") {
        return cmdline.empty() ? start(PROBE_EXE) : start(PROBE_EXE, {"--", cmdline});
    }

    Output run(const std::vector<std::string>& argv) { return xtest::run(argv, x_.display()); }

    // The program's windows on the display, in the order xdotool lists them.
    std::vector<std::string> windows(pid_t pid) {
        std::istringstream in(run({"xdotool", "search", "--pid", std::to_string(pid)}).out);
        std::vector<std::string> ids;
        for (std::string id; in >> id;) ids.push_back(id);
        return ids;
    }

    // The window of the program that has caption, waited for.
    std::string window_named(pid_t pid, const std::string& caption) {
        std::string found;
        eventually([&] {
            for (const std::string& w : windows(pid))
                if (run({"xdotool", "getwindowname", w}).out == caption + "\n") return found = w, true;
            return false;
        });
        return found;
    }

    // The program's first window, waited for.
    std::string first_window(pid_t pid) {
        std::string found;
        eventually([&] {
            std::vector<std::string> w = windows(pid);
            if (!w.empty()) found = w.front();
            return !w.empty();
        });
        return found;
    }

    bool said(Process& p, const std::string& what) {
        return xtest::wait_until([&] { return contains(p.err_so_far(), what); }, kWait);
    }

    // A hold probe clicked: the result of the open it makes, or "" when
    // none came.
    std::string clicked_open(Process& p) {
        size_t before = probe_opens(p.err_so_far()).size();
        click(first_window(p.pid()));
        std::string r;
        xtest::wait_until([&] { return (r = probe_opens(p.err_so_far())).size() > before; }, kWait);
        return r.size() > before ? r.substr(before) : "";
    }

    void clicked_close(Process& p) {
        auto closes = [&] {
            std::string err = p.err_so_far();
            size_t n = 0;
            for (size_t at = err.find("clipboard closed"); at != std::string::npos; at = err.find("clipboard closed", at + 1))
                ++n;
            return n;
        };
        size_t before = closes();
        click(first_window(p.pid()));
        EXPECT_TRUE(xtest::wait_until([&] { return closes() > before; }, kWait)) << p.err_so_far();
    }

    ProbeStart started(Process& p) {
        EXPECT_TRUE(said(p, "window 1 ")) << p.err_so_far();
        return parse_probe(p.err_so_far());
    }

    void close(const std::string& window) { EXPECT_EQ(run({XFIX_EXE, "close", window}).exit_code, 0); }

    void click(const std::string& window) {
        EXPECT_EQ(run({"xdotool", "windowraise", window, "mousemove", "--window", window, "10", "10", "click", "1"})
                      .exit_code,
                  0);
    }

    // The program's first window, once its first paint is done.
    std::string idle_window(const Program& prog, pid_t pid) {
        std::string w = first_window(pid);
        std::string idle = std::string(prog.idle) + "\n";
        EXPECT_TRUE(eventually([&] {
            std::string name = run({"xdotool", "getwindowname", w}).out;
            return name.size() >= idle.size() && name.compare(name.size() - idle.size(), idle.size(), idle) == 0;
        }));
        return w;
    }

    std::string wm_class(const std::string& window) { return run({"xprop", "-id", window, "WM_CLASS"}).out; }

    // Kills the copies, and waits until the server has let them go too (it
    // may lag behind the ends of the processes): then nothing of them is left.
    void kill_all(const std::vector<Process*>& copies) {
        for (Process* p : copies) kill(p->pid(), SIGKILL);
        for (Process* p : copies) EXPECT_EQ(p->wait(kWait).signal, SIGKILL);
        for (Process* p : copies) EXPECT_TRUE(eventually([&] { return windows(p->pid()).empty(); }));
    }

    xtest::XServer x_;
};

TEST_F(Copies, ASecondCopyRegistersNothingAndClosingEitherEndsOnlyThatCopy) {
    for (const Program& prog : {kTavik, kOrmend2}) {
        for (bool first_closes_first : {true, false}) {
            SCOPED_TRACE(std::string(prog.module) + (first_closes_first ? ", first closed first" : ", second first"));
            std::string t1 = xtest::temp_dir() + "/first.trace", t2 = xtest::temp_dir() + "/second.trace";
            auto a = start(prog.path, {"--trace=" + t1});
            std::string wa = idle_window(prog, a->pid());
            ASSERT_FALSE(wa.empty()) << a->err_so_far();
            auto b = start(prog.path, {"--trace=" + t2});
            std::string wb = idle_window(prog, b->pid());
            ASSERT_FALSE(wb.empty()) << b->err_so_far();
            EXPECT_NE(wa, wb);
            char cls[64];
            snprintf(cls, sizeof cls, "\"%s\", \"%s\"", prog.module, prog.cls);
            EXPECT_TRUE(contains(wm_class(wb), cls)) << wm_class(wb);

            Process& gone = first_closes_first ? *a : *b;
            Process& stays = first_closes_first ? *b : *a;
            close(first_closes_first ? wa : wb);
            Output o = gone.wait(kWait);
            EXPECT_EQ(o.exit_code, 0) << o.err;
            EXPECT_TRUE(stays.running());
            EXPECT_EQ(windows(stays.pid()).size(), 1u);
            close(first_closes_first ? wb : wa);
            o = stays.wait(kWait);
            EXPECT_EQ(o.exit_code, 0) << o.err;

            std::string first = xtest::read_file(t1), second = xtest::read_file(t2);
            EXPECT_TRUE(contains(first, "RegisterClass(")) << first.substr(0, 600);
            EXPECT_FALSE(contains(second, "RegisterClass(")) << second.substr(0, 600);
            EXPECT_FALSE(contains(second, "LoadIcon(")) << "a later copy fills no class record";
            EXPECT_TRUE(contains(second, std::string("CreateWindow(\"") + prog.cls + "\"")) << second.substr(0, 600);
        }
    }
}

TEST_F(Copies, TheClassServesLaterCopiesAfterTheFirstHasEnded) {
    auto a = probe();
    ProbeStart sa = started(*a);
    EXPECT_EQ(sa.previous, 0u);
    EXPECT_TRUE(sa.registered);
    auto b = probe();
    ProbeStart sb = started(*b);
    EXPECT_EQ(sb.previous, sa.instance);
    EXPECT_NE(sb.instance, sa.instance);
    EXPECT_FALSE(contains(b->err_so_far(), "registered"));

    close(first_window(a->pid()));
    EXPECT_EQ(a->wait(kWait).exit_code, 0);
    click(first_window(b->pid()));
    ASSERT_TRUE(said(*b, "window 2 ")) << b->err_so_far();
    EXPECT_FALSE(contains(b->err_so_far(), "window 2 0\n")) << b->err_so_far();

    // The new window is of the first copy's class: its brush, its icon.
    std::string w2 = window_named(b->pid(), "probe " + std::to_string(sb.instance) + " 2");
    ASSERT_FALSE(w2.empty());
    EXPECT_TRUE(contains(wm_class(w2), "\"COPYPROBE\", \"ProbeClass\""));
    EXPECT_TRUE(contains(run({"xprop", "-id", w2, "_NET_WM_ICON"}).out, "_NET_WM_ICON(CARDINAL)"));
    xtest::Picture pic;
    eventually([&] {
        pic = xtest::parse_xwd(run({"xwd", "-silent", "-id", w2}).out);
        return pic.ok() && pic.width > 0 && pic.at(pic.width / 2, pic.height / 2) == 0x000000;
    });
    ASSERT_TRUE(pic.ok()) << pic.error;
    EXPECT_EQ(pic.at(pic.width / 2, pic.height / 2), 0x000000u) << "the class's black brush";

    auto c = probe();
    ProbeStart sc = started(*c);
    EXPECT_EQ(sc.previous, sb.instance) << "the copy still running is the previous one";
    EXPECT_FALSE(sc.registered);
}

TEST_F(Copies, AKilledCopyLeavesNeitherRegistryNorClipboardHold) {
    auto a = probe("hold");
    ASSERT_TRUE(said(*a, "clipboard open 1")) << a->err_so_far();
    kill_all({a.get()});

    auto b = probe("hold");
    ProbeStart sb = started(*b);
    EXPECT_EQ(sb.previous, 0u);
    EXPECT_TRUE(sb.registered);
    EXPECT_TRUE(said(*b, "clipboard open 1")) << b->err_so_far();
}

TEST_F(Copies, OfCopiesStartedAtOnceExactlyOneIsFirst) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Process>> copies;
        for (int i = 0; i < 4; ++i) copies.push_back(probe());
        std::vector<ProbeStart> s;
        for (auto& p : copies) s.push_back(started(*p));
        int firsts = 0;
        std::set<unsigned> instances;
        std::string told;
        for (size_t i = 0; i < s.size(); ++i) {
            firsts += s[i].previous == 0;
            instances.insert(s[i].instance);
            told += copies[i]->err_so_far();
        }
        EXPECT_EQ(firsts, 1) << told;
        EXPECT_EQ(instances.size(), 4u) << "instances of copies running at once differ\n" << told;
        // The first copy's class, registered while the others started, serves them all.
        EXPECT_FALSE(contains(told, "window 1 0\n")) << told;
        for (const ProbeStart& x : s) {
            if (x.previous) {
                EXPECT_TRUE(instances.count(x.previous)) << x.previous << "\n" << told;
            }
        }
        // Killed together: the next round starts with no copy running.
        std::vector<Process*> all;
        for (auto& p : copies) all.push_back(p.get());
        kill_all(all);
    }
}

TEST_F(Copies, AClipboardHeldOpenByOneProgramIsRefusedToTheOthersUntilReleased) {
    auto holder = probe("hold");
    ASSERT_TRUE(said(*holder, "clipboard open 1")) << holder->err_so_far();
    auto other = probe("hold");
    EXPECT_TRUE(said(*other, "clipboard open 0")) << other->err_so_far();

    std::string trace = xtest::temp_dir() + "/tavik.trace";
    auto viewer = start(kTavik.path, {"--trace=" + trace});
    std::string w = first_window(viewer->pid());
    ASSERT_FALSE(w.empty());
    EXPECT_TRUE(xtest::wait_until([&] { return !open_results(xtest::read_file(trace)).empty(); }, kWait));
    std::string t = xtest::read_file(trace);
    EXPECT_EQ(open_results(t), "0") << t;
    EXPECT_FALSE(contains(t, "EnumClipboardFormats")) << "a blank listing";

    click(first_window(holder->pid()));
    ASSERT_TRUE(said(*holder, "clipboard closed"));
    // Away from the probes' windows, which may lie over its top left.
    EXPECT_EQ(run({XFIX_EXE, "expose", w, "400", "250", "50", "50"}).exit_code, 0);
    EXPECT_TRUE(xtest::wait_until([&] { return open_results(xtest::read_file(trace)) == "01"; }, kWait))
        << xtest::read_file(trace);
    EXPECT_TRUE(contains(xtest::read_file(trace), "EnumClipboardFormats"));
    close(w);
    EXPECT_EQ(viewer->wait(kWait).exit_code, 0);
}

// The hold stays with a program that closed the clipboard, and goes to
// another that asks, again and again, while a program that has it open
// refuses.
TEST_F(Copies, TwoProgramsTakingTurnsEachGetTheClipboardWhileTheOtherHasItClosed) {
    auto a = probe("hold");
    ASSERT_TRUE(said(*a, "clipboard open 1")) << a->err_so_far();
    auto b = probe("hold");
    ASSERT_TRUE(said(*b, "clipboard open 0")) << b->err_so_far();
    Process* holder = a.get();
    Process* other = b.get();
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        clicked_close(*holder);
        EXPECT_EQ(clicked_open(*other), "1") << other->err_so_far();
        EXPECT_EQ(clicked_open(*holder), "0") << holder->err_so_far();
        std::swap(holder, other);
    }
    // The closed holder's own open again, with nobody asking in between.
    clicked_close(*holder);
    EXPECT_EQ(clicked_open(*holder), "1");
    EXPECT_EQ(clicked_open(*other), "0");
}

// Followed (--follow-clipboard), a new owner that comes while the program
// has the clipboard open is shown once it has closed it, not in the open.
TEST_F(Copies, ANewOwnerDuringAnOpenIsShownOnceTheClipboardIsClosed) {
    auto holder = start(PROBE_EXE, {"--follow-clipboard", "--trace=-", "--", "hold"});
    ASSERT_TRUE(said(*holder, "clipboard open 1")) << holder->err_so_far();
    std::string text = xtest::temp_dir() + "/owner.txt";
    FILE* f = fopen(text.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("a new owner", f);
    fclose(f);
    ASSERT_EQ(run({"xclip", "-i", "-selection", "clipboard", text}).exit_code, 0);
    const std::string shown = "# the clipboard changed: new owner";
    // Well past the gap between two changes shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(contains(holder->err_so_far(), shown)) << "shown in the open";
    clicked_close(*holder);
    EXPECT_TRUE(said(*holder, shown)) << holder->err_so_far().substr(0, 4000);
}

// A stranger holding the lock answers nothing: the open fails at the
// bound, and succeeds once the stranger has gone.
TEST_F(Copies, AHolderThatNeverAnswersFailsTheOpenAndItsEndFreesTheClipboard) {
    Process squat({SQUAT_EXE, PROBE_EXE, "COPYPROBE", "lease"}, x_.display());
    ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
    auto p = probe("hold");
    EXPECT_TRUE(said(*p, "clipboard open 0")) << p->err_so_far();
    EXPECT_TRUE(squat.running());
    EXPECT_EQ(clicked_open(*p), "0") << "asked again, still no answer";
    kill_all({&squat});
    EXPECT_EQ(clicked_open(*p), "1") << p->err_so_far();
}

// A holder that gives the hold up within the open's 1 s lets it succeed;
// one that gives it up past the bound fails it, and the next open finds
// the hold free.  Half a second either side is room for a loaded machine.
TEST_F(Copies, AHolderThatLetsGoWithinOneSecondGrantsTheOpenPastItFailsIt) {
    struct Case {
        const char* after_ms;  // the holder's delay before it lets go
        const char* opened;    // the first open's result
    } cases[] = {
        {"500", "1"},
        {"1500", "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("let go after ") + k.after_ms + " ms");
        Process squat({SQUAT_EXE, "--timeout=0", std::string("--after=") + k.after_ms, PROBE_EXE, "COPYPROBE",
                       "slow-release"},
                      x_.display());
        ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
        auto p = probe("hold");
        EXPECT_TRUE(said(*p, std::string("clipboard open ") + k.opened)) << p->err_so_far();
        squat.wait(kWait);
        // Failed, the probe asks again once the holder has let go.
        if (std::string(k.opened) == "0") {
            EXPECT_EQ(clicked_open(*p), "1") << p->err_so_far();
        }
        close(first_window(p->pid()));
        EXPECT_EQ(p->wait(kWait).exit_code, 0);
    }
}

// A holder's refusal of an open that has already failed at the bound
// arrives while the next open waits: that open takes the answer to its own
// request, not the late one.
TEST_F(Copies, ALateRefusalOfAFailedOpenDoesNotFailTheNext) {
    Process squat({SQUAT_EXE, PROBE_EXE, "COPYPROBE", "late-refusal"}, x_.display());
    ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
    auto p = probe("hold");
    EXPECT_TRUE(said(*p, "clipboard open 0")) << p->err_so_far();
    EXPECT_EQ(clicked_open(*p), "1") << p->err_so_far();
    kill_all({&squat});
}

// A program that ends with the hold waits for a clipboard manager that
// never answers; it gives the hold up from inside that wait.
TEST_F(Copies, AProgramWaitingForTheClipboardManagerGivesTheHoldUp) {
    Process manager({MANAGER_EXE, "--mode=silent"}, x_.display());
    ASSERT_TRUE(said(manager, "manager ready")) << manager.err_so_far();
    auto placer = start(PLACER_EXE, {"--", "text:kept"});
    std::string w = window_named(placer->pid(), "tavik-place: 1 format, 5 bytes");
    ASSERT_FALSE(w.empty()) << placer->err_so_far();
    close(w);
    ASSERT_TRUE(xtest::wait_until([&] { return contains(manager.out_so_far(), "save asked"); }, kWait));
    auto p = probe("hold");
    EXPECT_TRUE(said(*p, "clipboard open ")) << p->err_so_far();
    EXPECT_TRUE(placer->running()) << "the placer ended before the probe asked";
    EXPECT_EQ(probe_opens(p->err_so_far()), "1");
    EXPECT_EQ(placer->wait(kWait).exit_code, 0);
}

// The copy that owns the registry is killed while the only other copy is
// stopped, so that nobody takes the registry over: a copy started then
// finds the stopped one by its mark and joins it.
TEST_F(Copies, ACopyStartedWhileTheRegistryHasNoOwnerJoinsTheCopiesThatRun) {
    std::string tb = xtest::temp_dir() + "/b.trace", tc = xtest::temp_dir() + "/c.trace",
                td = xtest::temp_dir() + "/d.trace";
    auto a = start(kTavik.path);
    ASSERT_FALSE(idle_window(kTavik, a->pid()).empty()) << a->err_so_far();
    auto b = start(kTavik.path, {"--trace=" + tb});
    std::string wb = idle_window(kTavik, b->pid());
    ASSERT_FALSE(wb.empty()) << b->err_so_far();
    // B listed the clipboard last: it has the hold.
    ASSERT_TRUE(xtest::wait_until([&] { return open_results(xtest::read_file(tb)) == "1"; }, kWait));
    kill(b->pid(), SIGSTOP);
    kill_all({a.get()});

    auto c = start(kTavik.path, {"--trace=" + tc});
    std::string wc = first_window(c->pid());
    ASSERT_FALSE(wc.empty()) << c->err_so_far();
    ASSERT_TRUE(xtest::wait_until([&] { return !open_results(xtest::read_file(tc)).empty(); }, kWait));
    std::string t = xtest::read_file(tc);
    // tavik fills and registers its class only when hPrevInstance is 0.
    EXPECT_FALSE(contains(t, "RegisterClass(")) << t.substr(0, 600);
    EXPECT_FALSE(contains(t, "LoadIcon(")) << t.substr(0, 600);
    EXPECT_TRUE(contains(t, "CreateWindow(\"TavikClass\"")) << t.substr(0, 600);
    EXPECT_EQ(open_results(t), "0") << "the stopped holder answers nothing: the open fails at its bound";

    kill(b->pid(), SIGCONT);
    EXPECT_EQ(run({XFIX_EXE, "expose", wc, "400", "250", "50", "50"}).exit_code, 0);
    EXPECT_TRUE(xtest::wait_until([&] { return open_results(xtest::read_file(tc)) == "01"; }, kWait))
        << xtest::read_file(tc);

    // B runs on under C's registry: the next copy joins them both.
    auto d = start(kTavik.path, {"--trace=" + td});
    std::string wd = idle_window(kTavik, d->pid());
    ASSERT_FALSE(wd.empty()) << d->err_so_far();
    EXPECT_FALSE(contains(xtest::read_file(td), "RegisterClass("));
    for (auto [p, w] : {std::pair{b.get(), wb}, std::pair{c.get(), wc}, std::pair{d.get(), wd}}) {
        close(w);
        Output o = p->wait(kWait);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_FALSE(contains(o.err, "first copy")) << o.err;
    }
}

TEST_F(Copies, ARegistryLeftByAStrangerMakesAFirstCopyWithAWarning) {
    struct Case {
        std::vector<std::string> squat;  // the mode and its arguments
        const char* said;                // what the warning says of the registry
    } cases[] = {
        {{"foreign-exe"}, "does not name this executable"},
        {{"exe-type"}, "does not name this executable"},
        {{"classes-type"}, "not in the registry's form"},
        {{"classes-short"}, "does not match"},
        {{"bare"}, "does not name this executable"},
        {{"no-classes"}, "holds no class this copy can use"},
        // Ordinals of no export of the probe (its only one is 1).
        {{"record", "ProbeClass", "2"}, "holds no class this copy can use"},
        {{"record", "ProbeClass", "65535"}, "holds no class this copy can use"},
        {{"record", "ProbeClass", "0"}, "ordinal of 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.squat.front() + " " + (k.squat.size() > 1 ? k.squat[2] : ""));
        std::vector<std::string> argv{SQUAT_EXE, PROBE_EXE, "COPYPROBE"};
        argv.insert(argv.end(), k.squat.begin(), k.squat.end());
        Process squat(argv, x_.display());
        ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
        auto p = probe();
        ProbeStart s = started(*p);
        EXPECT_EQ(s.previous, 0u);
        EXPECT_TRUE(s.registered);
        std::string err = p->err_so_far();
        EXPECT_EQ(count(err, "running as a first copy"), 1u) << err;
        EXPECT_TRUE(contains(err, k.said)) << err;
        close(first_window(p->pid()));
        Output o = p->wait(kWait);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        kill(squat.pid(), SIGKILL);
        squat.wait(kWait);
    }

    // Our own registry, spoilt by a stranger under the copy that owns it.
    auto a = probe();
    started(*a);
    EXPECT_EQ(run({SQUAT_EXE, PROBE_EXE, "COPYPROBE", "corrupt"}).exit_code, 0);
    auto b = probe();
    ProbeStart sb = started(*b);
    EXPECT_EQ(sb.previous, 0u);
    EXPECT_TRUE(sb.registered);
    EXPECT_TRUE(contains(b->err_so_far(), "running as a first copy")) << b->err_so_far();
    EXPECT_FALSE(contains(a->err_so_far(), "running as a first copy"));
}

// A first copy still starting (its registry owned, its class not yet
// written) is waited for up to 10 s: a class written 5 s in is the
// joining copy's; none by 15 s, and the copy runs as a first copy.
TEST_F(Copies, AFirstCopyThatRegistersWithinTenSecondsIsJoinedPastThemNot) {
    struct Case {
        const char* after_ms;  // when the first copy writes its class
        bool joined;
    } cases[] = {
        {"5000", true},
        {"15000", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("the class written after ") + k.after_ms + " ms");
        Process squat({SQUAT_EXE, "--timeout=30000", std::string("--after=") + k.after_ms, PROBE_EXE, "COPYPROBE",
                       "late-record", "ProbeClass", "1"},
                      x_.display());
        ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
        auto p = probe();
        ProbeStart s = started(*p);
        std::string err = p->err_so_far();
        EXPECT_EQ(s.previous != 0, k.joined) << err;
        EXPECT_EQ(s.registered, !k.joined) << err;
        EXPECT_EQ(count(err, "running as a first copy"), k.joined ? 0u : 1u) << err;
        close(first_window(p->pid()));
        Output o = p->wait(kWait);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        kill(squat.pid(), SIGKILL);
        squat.wait(kWait);
    }
}

// A record naming a real function of tavik's, by the offset from the load
// base that records once carried, or by an ordinal that tavik does not
// export, is never called: tavik runs as a first copy.
TEST_F(Copies, APlantedRecordNamingAFunctionOfTheProgramIsNeverCalled) {
    std::string send = offset_of(TAVIK_EXE, "SendMessage"), proc = offset_of(TAVIK_EXE, "MAINWNDPROC");
    ASSERT_FALSE(send.empty());
    ASSERT_FALSE(proc.empty());
    for (const std::string& ordinal : {send, proc, std::string("2")}) {
        SCOPED_TRACE(ordinal);
        Process squat({SQUAT_EXE, TAVIK_EXE, "TAVIK", "record", "TavikClass", ordinal}, x_.display());
        ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
        std::string trace = xtest::temp_dir() + "/planted.trace";
        auto p = start(kTavik.path, {"--trace=" + trace});
        std::string w = idle_window(kTavik, p->pid());
        ASSERT_FALSE(w.empty()) << p->err_so_far();
        EXPECT_TRUE(contains(xtest::read_file(trace), "RegisterClass(")) << "a first copy";
        close(w);
        Output o = p->wait(kWait);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(count(o.err, "running as a first copy"), 1u) << o.err;
        kill(squat.pid(), SIGKILL);
        squat.wait(kWait);
    }
}

// A registry whose records are sound but lack the class the program asks
// for: a stranger's, or a running copy's rewritten under it.  WinMain is
// called once: that CreateWindow fails, the program ends as its own code
// says for a failed CreateWindow, and one line names the registry and how
// to clear it; the running copy keeps the class it knew.
TEST_F(Copies, ARegistryWithoutTheClassAskedForFailsCreateWindowAndWinMainRunsOnce) {
    auto expect_failed = [&](Process& p) {
        Output o = p.wait(kWait);
        EXPECT_EQ(o.exit_code, 0) << o.err;
        EXPECT_EQ(count(o.err, "instance "), 1u) << "WinMain called once: " << o.err;
        EXPECT_TRUE(contains(o.err, "window 1 0\n")) << "the later copy found no class: " << o.err;
        EXPECT_FALSE(contains(o.err, "registered ")) << o.err;
        EXPECT_FALSE(contains(o.err, "first copy")) << o.err;
        EXPECT_EQ(count(o.err, "_PLAT_COPIES_COPYPROBE_"), 1u) << "one line names the registry: " << o.err;
        EXPECT_TRUE(contains(o.err, "no class 'ProbeClass', so CreateWindow fails")) << o.err;
        EXPECT_TRUE(contains(o.err, "to clear it, end the program that owns it (xkill -id 0x")) << o.err;
    };
    {
        SCOPED_TRACE("a stranger's registry");
        Process squat({SQUAT_EXE, PROBE_EXE, "COPYPROBE", "record", "OtherClass", "1"}, x_.display());
        ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
        auto p = probe();
        expect_failed(*p);
        kill(squat.pid(), SIGKILL);
        squat.wait(kWait);
    }
    {
        SCOPED_TRACE("rewritten under a running copy");
        auto a = probe();
        ProbeStart sa = started(*a);
        ASSERT_TRUE(sa.registered);
        EXPECT_EQ(run({SQUAT_EXE, PROBE_EXE, "COPYPROBE", "rewrite", "OtherClass", "1"}).exit_code, 0);
        auto b = probe();
        expect_failed(*b);
        click(first_window(a->pid()));
        ASSERT_TRUE(said(*a, "window 2 ")) << a->err_so_far();
        EXPECT_FALSE(contains(a->err_so_far(), "window 2 0\n")) << a->err_so_far();
        EXPECT_FALSE(contains(a->err_so_far(), "first copy")) << a->err_so_far();
    }
}

// tavik-place reads its items before CreateWindow: under a registry that
// cannot serve its class it says it placed nothing, with a non-zero code,
// and the clipboard keeps what it held.
TEST_F(Copies, PlaceUnderARegistryWithoutItsClassPlacesNothingAndSaysSo) {
    Process squat({SQUAT_EXE, PLACER_EXE, "PLACE", "record", "OtherClass", "1"}, x_.display());
    ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
    ASSERT_EQ(run({"sh", "-c", "printf before | xclip -i -selection clipboard"}).exit_code, 0);
    std::string trace = xtest::temp_dir() + "/place.trace";
    Output o = run({PLACER_EXE, "--trace=" + trace, "--", "text:one", "name:two:2"});
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_TRUE(contains(o.err, "nothing placed")) << o.err;
    EXPECT_TRUE(contains(o.err, "_PLAT_COPIES_PLACE_")) << o.err;
    EXPECT_EQ(count(xtest::read_file(trace), "CreateWindow("), 1u);
    EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard"}).out, "before");
    kill(squat.pid(), SIGKILL);
    squat.wait(kWait);
}

}  // namespace
