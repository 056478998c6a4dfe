// The built executables, run as a user runs them: their options, refused
// starts, scripts from a file and from standard input, the trace, warnings
// and the screenshot.
#include <gtest/gtest.h>
#include <dirent.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fresh_dir.h"

namespace {

// Runs the built programs as child processes and checks their exit codes, their two output streams
// and the files they leave behind. A test writes its scripts into one scratch directory, calls
// run(), which makes that directory the child's working directory, and compares the Result with
// literal text; pictures are decoded with libpng and checked for size, black pixels or equality.
// That directory is shared by the tests of a process, and each run overwrites its stdin, stdout
// and stderr files, so a Result holds copies of the text and tests need file names that do not
// clash.
struct Exe {
    const char* name;
    const char* path;
};

const Exe kTavik = {"tavik", TAVIK_EXE};
const Exe kOrmend2 = {"ormend2", ORMEND2_EXE};
const Exe kPlacer = {"tavik-place", PLACER_EXE};

struct Result {
    // Stays -1 when the fork or the wait fails or a signal ends the child; a real exit code is 0
    // to 255, so the two cannot be confused.
    int exit_code = -1;
    std::string out, err;
};

// The static makes the directory on the first call and gives the same path afterwards. The child
// forked in run() inherits it already set, so it does not make another one.
std::string dir() {
    static std::string d = testdir::fresh("blackbox_");
    return d;
}

// A file that cannot be opened gives "", the same as an empty file; use exists() where the
// difference matters.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// text is on file before a program is started to read it.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs the executable with args, stdin from the text given, in the test's
// directory; file_limit > 0 limits the size of every file it writes.
Result run(const Exe& exe, const std::vector<std::string>& args, const std::string& input = "",
           rlim_t file_limit = 0) {
    std::string in = dir() + "/stdin", out = dir() + "/stdout", err = dir() + "/stderr";
    // Written even for an empty input, so that the child meets end of file at once instead of the
    // text of an earlier run or the terminal of the test runner.
    write_file(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        // Only the child is redirected and moved. Exit code 127 marks a failed setup, as no test
        // expects it, and _exit keeps the child from running the exit handlers and flushing the
        // stdio buffers it copied from the test process.
        if (!freopen(in.c_str(), "r", stdin) || !freopen(out.c_str(), "w", stdout) ||
            !freopen(err.c_str(), "w", stderr) || chdir(dir().c_str()) != 0)
            _exit(127);
        // Set in the child, so the test's own writes stay unlimited, and kept across execv. A
        // write past the limit raises SIGXFSZ, whose default action would end the program and
        // leave exit_code at -1; a case that expects "File too large" needs a program that
        // outlives the signal.
        rlimit limit{file_limit, file_limit};
        if (file_limit && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        // argv[0] is the short name and not the path executed, so the expected messages can begin
        // with "tavik: " wherever the build puts the executable.
        std::vector<char*> argv = {const_cast<char*>(exe.name)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.path, argv.data());
        // Reached only if execv failed, since on success it does not return.
        _exit(127);
    }
    Result r;
    int status = 0;
    // The test for pid > 0 matters: after a failed fork, waitpid(-1) could also return -1, equal
    // to pid, and the untouched status 0 would read as a clean exit. There is no deadline here, so
    // a program that never ends blocks the test.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

struct Png {
    bool ok = false;
    int width = 0, height = 0;
    int black = 0;  // pixels that are black
    // Three bytes a pixel, row after row without padding: pixel x,y starts at 3 * (y * width + x).
    std::vector<png_byte> rgb;
};

Png read_png(const std::string& path) {
    Png p;
    png_image img{};
    // libpng checks the version before it reads, and the remaining fields must start as zero.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
    // Taken before the format is overwritten below: it tells how the file itself is stored. A
    // picture with alpha, in grey or with a palette is still decoded to RGB, but ok stays false.
    p.ok = img.format == PNG_FORMAT_RGB;
    img.format = PNG_FORMAT_RGB;
    // The size is worked out from the format just requested, so this has to follow that
    // assignment.
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
    // A fresh Png is returned because p.ok may already be true at this point.
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return Png{};
    p.width = static_cast<int>(img.width);
    p.height = static_cast<int>(img.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) p.black += rgb[i] == 0 && rgb[i + 1] == 0 && rgb[i + 2] == 0;
    p.rgb = std::move(rgb);
    return p;
}

// sizeof counts the terminating null, so an empty string has size 1 and is refused at compile
// time.
static_assert(sizeof(VERSION) > 1, "the build gives the version");

TEST(Blackbox, VersionAndHelpExitZero) {
    struct Case {
        Exe exe;
        std::vector<std::string> args;
        std::string out_start;
    };
    const Case cases[] = {
        // By the name typed, not the module's NAME.
        {kTavik, {"--version"}, "tavik " VERSION " - Simple Table driven Windows program\n"},
        {kOrmend2, {"--version"}, "ormend2 " VERSION " - Sample Windows program, extra message loop\n"},
        {kPlacer, {"--version"}, "tavik-place " VERSION " - Places text and named formats on the clipboard\n"},
        {kTavik, {"--help"}, "usage: tavik [--platform=offscreen|x11]"},
        {kTavik, {"-h"}, "usage: tavik [--platform=offscreen|x11]"},
        {kOrmend2, {"--script=x", "--help"}, "usage: ormend2 [--platform=offscreen|x11]"},
    };
    // The last case names a script that no test writes, so exit code 0 also shows that --help is
    // answered without needing the script.
    for (const Case& c : cases) {
        Result r = run(c.exe, c.args);
        EXPECT_EQ(r.exit_code, 0) << c.exe.name << " " << c.args[0];
        // Only the start is compared. substr cuts to what there is, so a shorter output fails the
        // comparison instead of throwing.
        EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_EQ(r.err, "");
    }
    // A program that reads its command line tells how to ask it for its own usage.
    std::string place_help = run(kPlacer, {"--help"}).out, tavik_help = run(kTavik, {"--help"}).out;
    EXPECT_NE(place_help.find("\ntavik-place -- --help tells the items"), std::string::npos) << place_help;
    EXPECT_EQ(tavik_help.find("-- --help"), std::string::npos) << tavik_help;
}

TEST(Blackbox, RefusedStartsExitTwoWithOneLineNamingTheFault) {
    write_file(dir() + "/bad.txt", "# a script\nclose\n  frob 1\n");
    struct Case {
        Exe exe;
        std::vector<std::string> args;
        std::string err_start;
    };
    const Case cases[] = {
        // One wording for every option the platform does not know.
        {kTavik, {"--frobnicate"}, "tavik: unknown option '--frobnicate' (see --help; arguments for the program come after --)"},
        {kPlacer, {"-x"}, "tavik-place: unknown option '-x' (see --help; arguments for the program come after --)"},
        {kOrmend2, {"extra"}, "ormend2: unexpected argument 'extra'"},
        {kTavik, {"--x\x1b[2J"}, "tavik: unknown option '--x\\x1b[2J'"},  // no escape reaches the terminal
        {kTavik, {"--script=missing.txt"}, "tavik: missing.txt: cannot read the script: "},
        {kOrmend2, {"--script=bad.txt", "--trace=t.txt"}, "ormend2: bad.txt:3: unknown action 'frob'"},
        {kTavik, {"--platform=offscreen", "--screenshot=no/such/dir.png"}, "tavik: no/such/dir.png: cannot write the screenshot: "},
        {kOrmend2, {"--platform=offscreen", "--trace=no/such/dir.txt"}, "ormend2: no/such/dir.txt: cannot write the trace: "},
    };
    for (const Case& c : cases) {
        Result r = run(c.exe, c.args);
        EXPECT_EQ(r.exit_code, 2) << c.err_start;
        // Together with the comparison of the start, this allows more text on the line, such as
        // the system's reason, but no second line.
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
        EXPECT_EQ(r.out, "");
    }
    // Nothing was started, so nothing was written.
    EXPECT_FALSE(exists(dir() + "/t.txt"));
}

TEST(Blackbox, TavikRunsToTheEndAndLeavesItsScreenshot) {
    std::string shot = dir() + "/tavik.png";
    write_file(dir() + "/tavik.txt", "at start: clipboard-text hello\ninvalidate\n");
    Result r = run(kTavik, {"--script=tavik.txt", "--screenshot=" + shot});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    Png png = read_png(shot);
    ASSERT_TRUE(png.ok) << shot;
    // The 600 by 400 window less its frame and caption.
    EXPECT_EQ(png.width, 592);
    // Of 600 by 400, the frame takes 8 from the width, and frame and caption take 27 from the
    // height.
    EXPECT_EQ(png.height, 373);
    EXPECT_GT(png.black, 0) << "the listing of the clipboard's one format";
}

TEST(Blackbox, Ormend2DrawsItsFigureAndClosesWhenTheScriptIsDone) {
    std::string shot = dir() + "/ormend2.png";
    Result r = run(kOrmend2, {"--platform=offscreen", "--screenshot=" + shot});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    Png png = read_png(shot);
    ASSERT_TRUE(png.ok) << shot;
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    EXPECT_GT(png.black, 1000) << "the triangles";
}

// The first pixel at which two pictures of the same size differ, or "".
std::string first_difference(const Png& a, const Png& b) {
    // Also keeps the index into b within its pixels. Two pictures that failed to load are both 0
    // by 0 and would count as equal, so callers check ok first.
    if (a.width != b.width || a.height != b.height) return "the sizes differ";
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        if (!std::equal(&a.rgb[i], &a.rgb[i] + 3, &b.rgb[i])) {
            // With a width of 640, i = 3846 is pixel 1282, reported as 2,2.
            const int px = static_cast<int>(i / 3);
            return "first difference at " + std::to_string(px % a.width) + "," + std::to_string(px / a.width);
        }
    return "";
}

// Untraced, the drawing calls take their quiet inline paths; traced, the
// general ones.  The pictures must be the same.
TEST(Blackbox, Ormend2DrawsTheSamePictureUntracedAsTraced) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"whole", "invalidate\n"},
        {"interrupted", "at PeekMessage 5000: invalidate\n"},
        {"fan", "at PeekMessage 9000: mouse-down 560 20\nat PeekMessage 9500: mouse-move 620 460\n"
                "at PeekMessage 9700: mouse-move 100 470\nat PeekMessage 9900: mouse-up 100 470\n"},
    };
    for (const Case& c : cases) {
        const std::string script = dir() + "/quiet-" + c.name + ".txt";
        write_file(script, c.script);
        Png pictures[2];
        // Each round has its own screenshot name, so the second cannot overwrite the first or pass
        // by rereading it. The trace goes to a file, which leaves standard error for the failure
        // message.
        for (int traced = 0; traced < 2; ++traced) {
            const std::string shot = dir() + "/quiet-" + c.name + (traced ? "-traced" : "") + ".png";
            std::vector<std::string> args = {"--script=" + script, "--screenshot=" + shot};
            if (traced) args.push_back("--trace=" + dir() + "/quiet-" + c.name + ".trace");
            Result r = run(kOrmend2, args);
            ASSERT_EQ(r.exit_code, 0) << c.name << (traced ? " traced: " : ": ") << r.err;
            pictures[traced] = read_png(shot);
            ASSERT_TRUE(pictures[traced].ok) << shot;
        }
        // Rules out two blank pictures, which would also be equal.
        EXPECT_GT(pictures[0].black, 1000) << c.name << ": the triangles";
        EXPECT_EQ(first_difference(pictures[0], pictures[1]), "") << c.name << ": untraced against traced";
    }
}

TEST(Blackbox, ScriptFromStandardInputAndTraceToStandardError) {
    // The script ends its line with a comment, so this also covers text after an action. The trace
    // holds much more than the two calls looked for, hence the searches instead of a full
    // comparison.
    Result r = run(kOrmend2, {"--script=-", "--trace=-"}, "at PeekMessage 100: close   # in the middle of the drawing\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("CreateWindow(\"OrmendWMClass\""), std::string::npos);
    EXPECT_NE(r.err.find("> WM_CLOSE("), std::string::npos);
}

TEST(Blackbox, AWarningOnTheTraceStreamStartsALineOfItsOwn) {
    // the action runs inside GetMessage: its comment line and the warning break the call's line
    Result r = run(kOrmend2, {"--script=-", "--trace=-"}, "at PeekMessage 100: close\nat GetMessage 2: invalidate\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("GetMessage(out, 0, 0, 0)\n"
                         "  # script line 2: at GetMessage 2: invalidate\n"
                         "ormend2: <stdin>:2: warning: invalidate: there is no window\n"
                         "= 0\n"),
              std::string::npos)
        << r.err;
}

TEST(Blackbox, LinesThatNeverRanAreWarned) {
    write_file(dir() + "/late.txt", "close\nmouse-move 5 5\n");
    Result r = run(kTavik, {"--script=late.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "tavik: late.txt:2: warning: never ran: mouse-move 5 5 (the program ended before it waited again)\n");
}

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> entries(const std::string& path) {
    // A directory that cannot be opened gives an empty list, just like an empty one.
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir promises no order, and the callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Blackbox, AnOutputThatCannotBeWrittenIsOneLineAndExitCodeFour) {
    std::string out = dir() + "/lost";
    mkdir(out.c_str(), 0777);
    // /dev/full can be opened, but every write to it fails with "No space left on device", so the
    // fault shows only once data is written.
    write_file(dir() + "/shot.txt", "screenshot /dev/full\n");
    struct Case {
        Exe exe;
        std::vector<std::string> args;
        rlim_t file_limit;
        std::string err;
    };
    const Case cases[] = {
        {kOrmend2, {"--screenshot=/dev/full"}, 0,
         "ormend2: /dev/full: cannot write the screenshot: No space left on device\n"},
        {kTavik, {"--trace=/dev/full"}, 0, "tavik: /dev/full: cannot write the trace: No space left on device\n"},
        {kTavik, {"--script=shot.txt", "--screenshot=lost/after.png"}, 0,
         "tavik: shot.txt:1: cannot write the screenshot /dev/full: No space left on device\n"},
        {kOrmend2, {"--screenshot=lost/kept.png"}, 4096,
         "ormend2: lost/kept.png: cannot write the screenshot: File too large\n"},
        {kOrmend2, {"--trace=lost/cut.txt"}, 4096, "ormend2: lost/cut.txt: cannot write the trace: File too large\n"},
    };
    for (const Case& c : cases) {
        // Put back before each case, so that damage done by one case is not blamed on the next.
        // The test process writes it, outside the child's file limit.
        write_file(out + "/kept.png", "the old picture");
        Result r = run(c.exe, c.args, "", c.file_limit);
        EXPECT_EQ(r.exit_code, 4) << c.err;
        EXPECT_EQ(r.err, c.err);
        // A screenshot that failed left the old file as it was, and no temporary file.
        EXPECT_EQ(slurp(out + "/kept.png"), "the old picture") << c.err;
    }
    // after.png comes from the case whose script lost its own screenshot. cut.txt stays because a
    // trace, unlike a screenshot, leaves behind the part written before the limit.
    EXPECT_EQ(entries(out), (std::vector<std::string>{"after.png", "cut.txt", "kept.png"}));
    // The run went on past the lost screenshot of its script.
    EXPECT_TRUE(read_png(out + "/after.png").ok);
}

TEST(Blackbox, AScreenshotReplacesARegularFileWholeAndWritesADeviceInPlace) {
    std::string out = dir() + "/replace";
    mkdir(out.c_str(), 0777);
    std::string file = out + "/shot.png", link = out + "/link.png";
    write_file(file, "the old picture");
    // chmod sets the mode whatever the umask is, and 0640 differs from the 0644 that a newly made
    // file commonly gets, so a lost mode would show.
    chmod(file.c_str(), 0640);
    // The target is relative to the link's own directory, not to the working directory.
    ASSERT_EQ(symlink("shot.png", link.c_str()), 0);
    Result r = run(kTavik, {"--screenshot=" + link});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(read_png(file).ok);
    struct stat st {};
    // lstat looks at the link itself, while the stat below follows it to the picture.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file replaced keeps its mode";

    // /dev/null is written, not replaced by a file.
    r = run(kTavik, {"--screenshot=/dev/null"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // No temporary file may stay beside the picture either.
    EXPECT_EQ(entries(out), (std::vector<std::string>{"link.png", "shot.png"}));
}

TEST(Blackbox, TheSameFileTwiceIsRefusedBeforeTheRunAndLeftAlone) {
    // The same text goes into same.txt and, as the input of each run, into the file stdin, so one
    // string serves to check both afterwards.
    std::string script = "at start: clipboard-text x\n";
    write_file(dir() + "/same.txt", script);
    // link() fails if the new name exists, as it would when the test is repeated in the same
    // directory.
    unlink((dir() + "/hard.txt").c_str());
    // A second name for the same file: comparing path names would not find the clash.
    ASSERT_EQ(link((dir() + "/same.txt").c_str(), (dir() + "/hard.txt").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The last case spells one file in two ways, new.txt and ../ plus the directory's own name
    // plus /new.txt. The file does not exist, so there is nothing on disk to compare, and it must
    // not have been created by the time of the refusal.
    const Case cases[] = {
        {{"--script=same.txt", "--trace=same.txt"}, "tavik: same.txt: the same file as the script (same.txt)\n"},
        {{"--script=same.txt", "--screenshot=hard.txt"}, "tavik: hard.txt: the same file as the script (same.txt)\n"},
        {{"--script=-", "--trace=./stdin"}, "tavik: ./stdin: the same file as the script (<stdin>)\n"},
        {{"--trace=new.txt", "--screenshot=../" + dir().substr(dir().rfind('/') + 1) + "/new.txt"},
         "tavik: ../" + dir().substr(dir().rfind('/') + 1) + "/new.txt: the same file as the trace (new.txt)\n"},
    };
    for (const Case& c : cases) {
        Result r = run(kTavik, c.args, script);  // standard input is the file "stdin"
        EXPECT_EQ(r.exit_code, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(slurp(dir() + "/same.txt"), script);
        EXPECT_EQ(slurp(dir() + "/stdin"), script);
        EXPECT_FALSE(exists(dir() + "/new.txt"));
    }
}

TEST(Blackbox, AScriptLargerThanTheLimitIsRefusedWithoutReadingItWhole) {
    // A sparse file: its size is refused before a byte is read.
    std::string big = dir() + "/big.txt";
    FILE* f = fopen(big.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // 1 << 31 bytes is 2 GiB, 32 times the limit of 64 MiB. The off_t operand keeps the shift from
    // overflowing an int.
    ASSERT_EQ(ftruncate(fileno(f), off_t{1} << 31), 0);
    fclose(f);
    struct Case {
        std::string script;
        std::string err;
    };
    // The two cases need different checks: big.txt has a size that can be asked for, while
    // /dev/zero reports none, so there the limit has to hold during the reading.
    const Case cases[] = {
        {"big.txt", "tavik: big.txt: the script is larger than 64 MiB\n"},
        {"/dev/zero", "tavik: /dev/zero: the script is larger than 64 MiB\n"},  // it never ends
    };
    for (const Case& c : cases) {
        Result r = run(kTavik, {"--script=" + c.script});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, c.err);
    }
    unlink(big.c_str());
}

}  // namespace
