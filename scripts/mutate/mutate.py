#!/usr/bin/env python3
"""Mutation check of the lines changed since a base revision: small faults
planted one at a time in a copy of the tree, each built and run against the
tests that cover its file; a fault no test fails on is a survivor.

    scripts/mutate.sh [--base REV] [-j N] [--cores N] [--only PATH]... [--keep] [--list]

C and C++ mutants come from RULES below; the trace page's script goes to
Stryker, whose command runner runs scripts/mutate/page-test.sh per mutant.  Exit code 0: every mutant caught;
1: a survivor; 2: refused or failed to run.
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

STRYKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'node_modules', '.bin', 'stryker')
SOURCES = re.compile(r'\.(c|cc|cpp|h|hpp)$')
PAGE_SCRIPT = re.compile(r'^platform/tracepage/page/[^/]*\.js$')
# Code that is not the product's: its own mutants would test nothing.
NOT_PRODUCT = ('tests/', 'bench/', 'fuzz/', 'scripts/')
# Compiled by the WebAssembly build only, whose tests the native ctest does not run.
NOT_NATIVE = ('platform/drivers/web/',)

# Which tests cover a changed file: the first row whose source prefix the
# file's path starts with names the tests to run, as prefixes of the path of
# each test's program or script (in the build tree for a built test, in the
# source tree for a script; a plain string prefix, so tests/tracepage_writer
# names the build tree's tests/tracepage_writer_test and its kin).  A file no row names
# runs the whole ctest.  When a test folder moves, its prefixes here move.
COVERS = [
    ('platform/tracepage/',         ['tests/platform/tracepage', 'tests/tracepage_writer', 'tests/tracejson']),
    # Parts of the X11 driver that a few of its tests reach: the keys, the
    # owner followed, the hold among our programs (and the requests that
    # take it, watched by the proxy of the refused tests).
    ('platform/drivers/x11/keymap.cpp', ['tests/platform/drivers/x11/keys', 'tests/platform/drivers/x11/keymap']),
    ('platform/drivers/x11/follow.cpp', ['tests/platform/drivers/x11/clipboard_follow',
                                         'tests/platform/drivers/x11/wayland/wayland_tavik',
                                         'tests/platform/drivers/x11/copies_test']),
    ('platform/drivers/x11/lease.cpp',  ['tests/platform/drivers/x11/copies_test', 'tests/platform/drivers/x11/place',
                                         'tests/platform/drivers/x11/clipboard_write',
                                         'tests/platform/drivers/x11/clipboard_wait',
                                         'tests/platform/drivers/x11/refuse']),
    ('platform/drivers/x11/',       ['tests/platform/drivers/x11', 'tests/tracepage_writer_x11', 'tests/tracejson_x11']),
    ('platform/drivers/offscreen/', ['tests/platform/drivers/offscreen', 'tests/platform/loader',
                                     'tests/platform/core', 'tests/platform/tracepage', 'tests/tracepage_writer']),
    # The core under the programs and the desktop that needs no display, and
    # the keys that only a real server types.
    ('platform/core/',              ['tests/platform/core', 'tests/platform/drivers/offscreen', 'tests/platform/loader',
                                     'tests/tavik', 'tests/ormend2', 'tests/ALI', 'tests/platform/tracepage',
                                     'tests/tracepage_writer', 'tests/tracejson', 'tests/platform/drivers/x11/keys']),
    # The table of drivers: the choice among them, and each one's script and display.
    ('platform/drivers/drivers.cpp', ['tests/platform/loader', 'tests/platform/drivers/offscreen',
                                      'tests/platform/drivers/x11/script', 'tests/platform/drivers/x11/window']),
    ('platform/loader/',            ['tests/platform/loader', 'tests/platform/drivers/offscreen', 'tests/tavik',
                                     'tests/ormend2', 'tests/ALI', 'tests/tracepage_writer', 'tests/tracejson']),
    # Files, pictures and the texts the traces show.
    ('platform/util/',              ['tests/platform/drivers/offscreen', 'tests/platform/loader',
                                     'tests/platform/tracepage', 'tests/tracepage_writer', 'tests/tracejson',
                                     'tests/platform/drivers/x11/clipboard_follow', 'tests/platform/drivers/x11/charset']),
    ('tavik/',                      ['tests/tavik', 'tests/platform/loader', 'tests/platform/drivers/x11']),
    ('DIREZE/',                     ['tests/ormend2', 'tests/platform/loader', 'tests/platform/drivers/x11']),
    ('ALI/',                        ['tests/ALI', 'tests/tavik', 'tests/ormend2']),
    ('PLACE/',                      ['tests/platform/drivers/x11', 'tests/platform/loader']),
    ('desktop/',                    ['tests/packaging']),
]


# The rules: (name, pattern, replacement), each applied at every match on a
# changed line, one mutant per match.  A replacement is a string, or a
# function of the match and the line that gives the mutated line (None: no
# mutant there).  Matches in comments, strings, preprocessor lines and
# template argument lists do not count.
def one_more(m, line):
    return line[:m.start()] + str(int(m.group(1)) + 1) + line[m.start(2):]


def one_less(m, line):
    n = int(m.group(1))
    return line[:m.start()] + str(n - 1) + line[m.start(2):] if n > 0 else None


def negated(m, line):
    close = closing(m.string, m.end() - 1)
    return None if close is None else line[:m.end()] + '!(' + line[m.end():close] + ')' + line[close:]


def dropped(m, line):
    # The line's number stays: only its statement goes.
    return re.match(r'\s*', line).group(0) + ';'


OP = r'(?<![<>=!&|+\-*/%^])'
NUMBER = r'(?<![\w.])(\d+)([uUlL]*)(?![\w.])'
RULES = [
    ('comparison made strict',    OP + r'<=(?!=)', '<'),
    ('comparison made strict',    OP + r'>=', '>'),
    ('comparison made inclusive', OP + r'<(?![<=])', '<='),
    ('comparison made inclusive', OP + r'(?<!-)>(?![>=])', '>='),
    ('comparison flipped',        OP + r'==', '!='),
    ('comparison flipped',        OP + r'!=', '=='),
    ('constant one more',         NUMBER, one_more),
    ('constant one less',         NUMBER, one_less),
    ('condition negated',         r'\b(?:if|while)\s*\(', negated),
    ('&& turned ||',              r'&&', '||'),
    ('|| turned &&',              r'\|\|', '&&'),
    ('update dropped',            r'(?<=\w)\+\+|\+\+(?=\w)|(?<=\w)--|--(?=\w)', ''),
    # A call or an assignment that is the whole line.
    ('statement dropped',         r'^\s*(?!(?:return|if|while|for|switch|case|sizeof|delete)\b)'
                                  r'[\w:.\->\[\]*]+\s*(?:\(.*\)|[-+*/|&^]?=[^=].*|\+\+|--)\s*;\s*$', dropped),
]
RULES = [(name, re.compile(pattern), repl) for name, pattern, repl in RULES]


def closing(text, open_at):
    """Where the parenthesis that opens at open_at closes, if it does on this line."""
    depth = 0
    for i in range(open_at, len(text)):
        depth += {'(': 1, ')': -1}.get(text[i], 0)
        if depth == 0:
            return i
    return None


def masked_lines(text):
    """Each line with comments, string and character literals, preprocessor
    lines and template argument lists blanked, so that rules see only code."""
    out, in_block = [], False
    for line in text.split('\n'):
        masked, i = [], 0
        if not in_block and line.lstrip().startswith('#'):
            out.append(' ' * len(line))
            continue
        while i < len(line):
            if in_block:
                end = line.find('*/', i)
                stop = len(line) if end < 0 else end + 2
                masked.append(' ' * (stop - i))
                in_block, i = end < 0, stop
            elif line.startswith('//', i):
                masked.append(' ' * (len(line) - i))
                i = len(line)
            elif line.startswith('/*', i):
                in_block = True
            elif line[i] in '"\'':
                j = i + 1
                while j < len(line) and line[j] != line[i]:
                    j += 2 if line[j] == '\\' else 1
                j = min(j, len(line) - 1)
                masked.append(' ' * (j + 1 - i))
                i = j + 1
            else:
                masked.append(line[i])
                i += 1
        masked = ''.join(masked)
        # Template argument lists (std::vector<int>, static_cast<T *>) are not comparisons.
        while True:
            blanked = re.sub(r'(?<=\w)<[\w:\s,*&]*>', lambda m: ' ' * len(m.group(0)), masked)
            if blanked == masked:
                break
            masked = blanked
        out.append(masked)
    return out


def mutants_of_line(line, masked):
    """(rule, mutated line) for each rule at each place it matches."""
    for name, pattern, repl in RULES:
        for m in pattern.finditer(masked):
            mutated = repl(m, line) if callable(repl) else line[:m.start()] + repl + line[m.end():]
            if mutated is not None and mutated != line:
                yield name, mutated


def say(*words):
    print('mutate:', *words, flush=True)


def refuse(message):
    print('mutate.sh: ' + message, file=sys.stderr)
    sys.exit(2)


def git(*args, cwd=None):
    # A diff may hold a file that is not UTF-8: its bytes pass through.
    return subprocess.run(['git', *args], cwd=cwd, capture_output=True, text=True, errors='surrogateescape')


def changed_lines(base, only):
    """{path: [line numbers]} of the lines that HEAD adds or changes since base."""
    diff = git('diff', '--unified=0', '--no-color', '--no-renames', base, 'HEAD').stdout
    changed, path = {}, None
    for line in diff.split('\n'):
        if line.startswith('+++ '):
            path = line[6:] if line.startswith('+++ b/') else None
        elif line.startswith('@@') and path:
            m = re.match(r'@@ -\S+ \+(\d+)(?:,(\d+))? @@', line)
            start, count = int(m.group(1)), int(m.group(2) or 1)
            changed.setdefault(path, []).extend(range(start, start + count))
    return {p: n for p, n in changed.items()
            if n and not p.startswith(NOT_PRODUCT) and (not only or p.startswith(tuple(only)))}


def plant(tree, changed):
    """Every C and C++ mutant of the changed lines: (path, line number, rule, original, mutated)."""
    found = []
    for path, numbers in sorted(changed.items()):
        if not SOURCES.search(path):
            continue
        with open(os.path.join(tree, path), encoding='utf-8', errors='surrogateescape') as f:
            lines = f.read().split('\n')
        masks = masked_lines('\n'.join(lines))
        for n in numbers:
            for rule, mutated in mutants_of_line(lines[n - 1], masks[n - 1]):
                found.append((path, n, rule, lines[n - 1], mutated))
    return found


class Children:
    """The process groups we started, so that an interrupt ends them all."""
    def __init__(self):
        self.running, self.lock = set(), threading.Lock()

    def run(self, cmd, cwd, log, timeout=None, env=None):
        with open(log, 'a') as out:
            p = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True, env=env)
            with self.lock:
                self.running.add(p)
            try:
                return p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                return None
            finally:
                with self.lock:
                    self.running.discard(p)

    def end_all(self):
        with self.lock:
            for p in self.running:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


CHILDREN = Children()


def origin(cmd, source, build):
    """Where a test comes from: the first part of its command line in the build or source tree."""
    for part in cmd:
        for root in (build, source):
            if part.startswith(root + '/'):
                return os.path.relpath(part, root)
    return ''


class Worker:
    """A copy of the tree with a build directory of its own."""
    def __init__(self, root, index, repo, cores):
        self.dir = os.path.join(root, f'copy{index}')
        self.src, self.build = os.path.join(self.dir, 'src'), os.path.join(self.dir, 'build')
        self.log, self.cores = os.path.join(self.dir, 'log'), cores
        os.makedirs(self.src)
        archive = subprocess.Popen(['git', 'archive', 'HEAD'], cwd=repo, stdout=subprocess.PIPE)
        subprocess.run(['tar', '-x', '-C', self.src], stdin=archive.stdout, check=True)
        archive.wait()

    def make(self, timeout=None):
        if not os.path.exists(os.path.join(self.build, 'CMakeCache.txt')):
            rc = CHILDREN.run(['cmake', '-S', self.src, '-B', self.build, '-DCMAKE_BUILD_TYPE=Release',
                               '-DBUILD_BENCH=OFF'], self.dir, self.log)
            if rc != 0:
                return rc
        return CHILDREN.run(['cmake', '--build', self.build, f'-j{self.cores}'], self.dir, self.log, timeout)

    def tests(self):
        out = subprocess.run(['ctest', '--show-only=json-v1'], cwd=self.build, capture_output=True, text=True)
        return [origin(t.get('command', []), self.src, self.build) for t in json.loads(out.stdout)['tests']]

    def ctest(self, numbers, timeout=None):
        """True when every test passes, False when one fails, None when they ran out of time."""
        listing = os.path.join(self.dir, 'tests.txt')
        with open(listing, 'w') as f:
            f.write('0,0,0,' + ','.join(map(str, numbers)) + '\n')
        rc = CHILDREN.run(['ctest', f'-j{self.cores}', '--stop-on-failure', '-I', listing],
                          self.build, self.log, timeout)
        return None if rc is None else rc == 0


    def failed(self):
        """The tests that the last ctest run says failed."""
        with open(self.log) as f:
            tail = f.read().rpartition('The following tests FAILED:')[2]
        return ', '.join(re.findall(r'^\s*\d+ - (.*?) \(', tail, re.M)) or 'none named'


def selection(path, origins):
    """The numbers of the ctest tests that cover path (1-based, as ctest -I counts)."""
    for prefix, folders in COVERS:
        if path.startswith(prefix):
            return tuple(i + 1 for i, o in enumerate(origins) if o.startswith(tuple(folders)))
    return tuple(range(1, len(origins) + 1))


def check_cpp(mutants, root, args):
    """Builds and tests each mutant; returns [(mutant, 'caught' | 'survived' | 'not built')]."""
    workers = [Worker(root, i, args.repo, max(1, args.cores // args.j)) for i in range(min(args.j, len(mutants)))]
    say(f'{len(mutants)} C/C++ mutants; building {len(workers)} copies of the tree in {root}')
    began = time.monotonic()
    with ThreadPoolExecutor(len(workers)) as pool:
        if any(rc != 0 for rc in pool.map(Worker.make, workers)):
            refuse(f'the unmutated tree does not build: see {workers[0].log}')
    say(f'the copies built in {time.monotonic() - began:.0f} s')
    origins = workers[0].tests()
    plan = {}
    for m in mutants:
        plan.setdefault(selection(m[0], origins), []).append(m)
    free, lock, done = list(workers), threading.Lock(), [0]

    def unmutated(numbers):
        with lock:
            worker = free.pop()
        try:
            began = time.monotonic()
            passed = worker.ctest(numbers)
            return time.monotonic() - began, None if passed else worker.failed()
        finally:
            with lock:
                free.append(worker)

    # Each set of tests once on the unmutated tree, as many at a time as
    # mutants will be: it must pass, and its time bounds a mutant's.
    budget = {}
    with ThreadPoolExecutor(len(workers)) as pool:
        for numbers, (took, failed) in zip(plan, pool.map(unmutated, plan)):
            if failed is not None:
                refuse('the unmutated tree fails its tests: ' + failed)
            say(f'unmutated: the {len(numbers)} tests of {len(plan[numbers])} mutants passed in {took:.0f} s')
            budget[numbers] = 3 * took + 30
    jobs = [(numbers, m) for numbers, ms in plan.items() for m in ms]

    def one(job):
        numbers, (path, n, rule, original, mutated) = job
        with lock:
            worker = free.pop()
        try:
            file = os.path.join(worker.src, path)
            with open(file, encoding='utf-8', errors='surrogateescape') as f:
                text = f.read()
            lines = text.split('\n')
            lines[n - 1] = mutated
            with open(file, 'w', encoding='utf-8', errors='surrogateescape') as f:
                f.write('\n'.join(lines))
            try:
                if worker.make(timeout=600) != 0:
                    outcome = 'not built'
                else:
                    passed = worker.ctest(numbers, timeout=budget[numbers])
                    outcome = 'survived' if passed else 'caught'
            finally:
                with open(file, 'w', encoding='utf-8', errors='surrogateescape') as f:
                    f.write(text)
            with lock:
                done[0] += 1
                say(f'[{done[0]}/{len(jobs)}] {outcome}: {path}:{n}: {rule}'
                    + (f': {mutated.strip()}' if outcome == 'survived' else ''))
            return job[1], outcome
        finally:
            with lock:
                free.append(worker)

    with ThreadPoolExecutor(len(workers)) as pool:
        return list(pool.map(one, jobs))


def check_page(changed, root, args):
    """The page's script through Stryker, on a copy of the tree; returns results as check_cpp does."""
    ranges = [f'{path}:{n}-{n}' for path, numbers in sorted(changed.items()) if PAGE_SCRIPT.match(path)
              for n in numbers]
    if not ranges:
        return []
    stryker = STRYKER
    copy = os.path.join(root, 'page')
    os.makedirs(copy)
    archive = subprocess.Popen(['git', 'archive', 'HEAD'], cwd=args.repo, stdout=subprocess.PIPE)
    subprocess.run(['tar', '-x', '-C', copy], stdin=archive.stdout, check=True)
    archive.wait()
    # The browser tests' client, from the checkout; under CI a missing one
    # fails the run without mutants instead of skipping every test.
    modules = os.path.join(args.repo, 'node_modules')
    if os.path.isdir(modules):
        os.symlink(modules, os.path.join(copy, 'node_modules'))
    config = {
        '$schema': './node_modules/@stryker-mutator/core/schema/stryker-schema.json',
        'mutate': ranges,
        'testRunner': 'command',
        'commandRunner': {'command': 'sh scripts/mutate/page-test.sh'},
        'coverageAnalysis': 'off',
        'concurrency': args.j,
        'timeoutFactor': 3,
        'timeoutMS': 60000,
        'ignorePatterns': ['/build*'],
        'reporters': ['json', 'progress-append-only'],
        'jsonReporter': {'fileName': 'mutation.json'},
        'tempDirName': 'stryker-tmp',
        'cleanTempDir': True,
    }
    with open(os.path.join(copy, 'stryker.config.json'), 'w') as f:
        json.dump(config, f, indent=1)
    say(f'the page\'s script: Stryker on {len(ranges)} changed lines in {copy} (log: {copy}/stryker.log)')
    env = dict(os.environ, MUTATE_CORES=str(max(1, args.cores // args.j)), CI='1')
    rc = CHILDREN.run([stryker, 'run', 'stryker.config.json'], copy, os.path.join(copy, 'stryker.log'), env=env)
    report = os.path.join(copy, 'mutation.json')
    if rc != 0 or not os.path.exists(report):
        refuse(f'Stryker failed: see {copy}/stryker.log')
    with open(report) as f:
        files = json.load(f)['files']
    outcomes = {'Killed': 'caught', 'Timeout': 'caught', 'RuntimeError': 'caught',
                'Survived': 'survived', 'NoCoverage': 'survived', 'CompileError': 'not built'}
    results = []
    for path, data in sorted(files.items()):
        source = data['source'].split('\n')
        for m in data['mutants']:
            if m['status'] == 'Ignored':
                continue
            start, end = m['location']['start'], m['location']['end']
            n = start['line']
            original = source[n - 1]
            if end['line'] == n and '\n' not in m['replacement']:
                mutated = original[:start['column'] - 1] + m['replacement'] + original[end['column'] - 1:]
            else:
                mutated = f'{m["replacement"]}  (from column {start["column"]})'
            results.append(((path, n, m['mutatorName'], original, mutated), outcomes.get(m['status'], 'caught')))
    return results


def need(tool, package):
    if not shutil.which(tool):
        refuse(f'no {tool}: install the Debian package {package}')


def main():
    parser = argparse.ArgumentParser(description='Mutation check of the lines changed since a base revision.')
    parser.add_argument('--base', help='the revision to compare with (default: the merge base with main)')
    parser.add_argument('-j', type=int, default=2, help='mutants built and tested at a time (default 2)')
    parser.add_argument('--cores', type=int, default=os.cpu_count(),
                        help='cores shared by them, for make and ctest (default: all)')
    parser.add_argument('--only', action='append', default=[], metavar='PATH',
                        help='only the changed files under PATH (repeatable)')
    parser.add_argument('--keep', action='store_true', help='keep the copies of the tree and their logs')
    parser.add_argument('--list', action='store_true', help='list the C/C++ mutants and the page\'s lines; run nothing')
    args = parser.parse_args()
    for tool, package in (('git', 'git'), ('cmake', 'cmake'), ('ctest', 'cmake'), ('tar', 'tar')):
        need(tool, package)
    top = git('rev-parse', '--show-toplevel')
    if top.returncode != 0:
        refuse('not inside a git working tree')
    args.repo = top.stdout.strip()
    os.chdir(args.repo)
    if args.base is None:
        merge_base = git('merge-base', 'main', 'HEAD')
        if merge_base.returncode != 0:
            refuse('no merge base with main: name one with --base REV')
        args.base = merge_base.stdout.strip()
    if git('rev-parse', '--verify', '--quiet', args.base + '^{commit}').returncode != 0:
        refuse(f'--base {args.base}: not a revision of this repository')
    if git('status', '--porcelain', '--untracked-files=no').stdout.strip():
        refuse('the working tree has uncommitted changes: commit or stash them first '
               '(the check runs on a copy of HEAD, so they would be neither mutated nor tested)')
    changed = changed_lines(args.base, args.only)
    web = sorted(p for p in changed if p.startswith(NOT_NATIVE) and SOURCES.search(p))
    if web:
        say(f'not checked: {len(web)} changed files that only the WebAssembly build compiles: {" ".join(web)}')
    changed = {p: n for p, n in changed.items() if not p.startswith(NOT_NATIVE)}
    page = any(PAGE_SCRIPT.match(p) for p in changed)
    if page:
        need('node', 'nodejs')
        if not os.path.exists(STRYKER):
            refuse('no Stryker: npm ci --prefix scripts/mutate installs it (npm package @stryker-mutator/core; '
                   'npm is the Debian package npm)')

    root = tempfile.mkdtemp(prefix='mutate-')

    def interrupted(signum, frame):
        CHILDREN.end_all()
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)
        print(f'mutate.sh: interrupted; the working tree was never touched', file=sys.stderr)
        os._exit(130)
    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)

    began = time.monotonic()
    try:
        tree = os.path.join(root, 'head')
        os.makedirs(tree)
        archive = subprocess.Popen(['git', 'archive', 'HEAD'], stdout=subprocess.PIPE)
        subprocess.run(['tar', '-x', '-C', tree], stdin=archive.stdout, check=True)
        archive.wait()
        mutants = plant(tree, changed)
        shutil.rmtree(tree)
        say(f'changed since {args.base[:12]}: {len(changed)} files of the product')
        if args.list:
            for path, n, rule, original, mutated in mutants:
                print(f'{path}:{n}: {rule}: {mutated.strip()}')
            page_lines = sum(len(n) for p, n in changed.items() if PAGE_SCRIPT.match(p))
            say(f'{len(mutants)} C/C++ mutants, and {page_lines} changed lines of the page\'s script for Stryker')
            return 0
        results = (check_cpp(mutants, root, args) if mutants else []) + check_page(changed, root, args)
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)
    survivors = [m for m, outcome in results if outcome == 'survived']
    for path, n, rule, original, mutated in survivors:
        print(f'survived: {path}:{n}: {rule}\n    - {original.strip()}\n    + {mutated.strip()}')
    planted = sum(1 for _, outcome in results if outcome != 'not built')
    unbuilt = len(results) - planted
    minutes, seconds = divmod(int(time.monotonic() - began), 60)
    print(f'mutate: {planted} planted, {planted - len(survivors)} caught, {len(survivors)} survived'
          f'{f" ({unbuilt} more did not build)" if unbuilt else ""}, in {minutes} min {seconds} s')
    return 1 if survivors else 0


if __name__ == '__main__':
    sys.exit(main())
