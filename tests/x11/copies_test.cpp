// Copies of a program on one display, under an Xvfb of each test's own:
// a later copy registers nothing and opens its own window of the first
// copy's class; the class outlives the copy that registered it; a killed
// copy leaves nothing behind; of copies started at once exactly one is
// first; one clipboard holder among our programs, whose hold stays with it
// after it closes the clipboard until another program asks; and a registry
// left by a stranger makes a first copy with a warning.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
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

TEST_F(Copies, ARegistryLeftByAStrangerMakesAFirstCopyWithAWarning) {
    for (const char* mode : {"foreign-exe", "exe-type", "classes-type", "classes-short", "bare"}) {
        SCOPED_TRACE(mode);
        Process squat({SQUAT_EXE, PROBE_EXE, "COPYPROBE", mode}, x_.display());
        ASSERT_TRUE(said(squat, "ready")) << squat.err_so_far();
        auto p = probe();
        ProbeStart s = started(*p);
        EXPECT_EQ(s.previous, 0u);
        EXPECT_TRUE(s.registered);
        EXPECT_TRUE(contains(p->err_so_far(), "running as a first copy")) << p->err_so_far();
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

}  // namespace
