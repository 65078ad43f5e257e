#!/usr/bin/env python3
"""Compiles each spelling of tests/tools/rule_spellings.txt as a source of the
program, with the program's own flags (taken from compile_commands.json), and
checks that the rules refuse it as the table says: by the compiler (a
poisoned name, a header that refuses the file), by the object check
(tests/tools/check_symbols.cmake) or by the text rules
(tests/tools/check_owners.cmake). Cases run in parallel; the run fails
naming every case that was let through or refused the wrong way."""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys


def read_table(path):
    cases = []
    current = None
    with open(path, encoding="utf-8") as table:
        for line in table:
            head = re.match(r"^## ([a-z0-9_]+): (compile|symbol|text|pass)(?: owner=([A-Z_]+))?(?: path=([a-zA-Z0-9_/]+))?\s*$", line)
            if head:
                current = {"name": head.group(1), "expect": head.group(2), "owner": head.group(3),
                           "path": head.group(4), "lines": []}
                cases.append(current)
            elif current is not None:
                current["lines"].append(line)
            elif line.strip() and not line.startswith("#"):
                raise SystemExit("rule_spellings.txt: text before the first case: " + line.rstrip())
    names = [c["name"] for c in cases]
    if len(set(names)) != len(names):
        raise SystemExit("rule_spellings.txt: a case name is used twice")
    for c in cases:
        c["source"] = "".join(c["lines"]).rstrip("\n") + "\n"
    return cases


def owners_of(root):
    """The owned things' first owner, read from source_owners.cmake."""
    text = open(os.path.join(root, "tests/tools/source_owners.cmake"), encoding="utf-8").read()
    return {m.group(1): m.group(2).split("|")[0]
            for m in re.finditer(r'^\s+([A-Z_]+)\n\s+"([^"]+)"', text, re.M)}


def program_flags(build):
    """The compile command of a source of the windows' library that owns
    nothing, without its own input, output and dependency arguments."""
    commands = json.load(open(os.path.join(build, "compile_commands.json"), encoding="utf-8"))
    for entry in commands:
        command = entry.get("command", "")
        if "velmora_ui.dir/qt/" in command and "VELMORA_OWNS_" not in command and "sourcerules.h" in command:
            args = shlex.split(command)
            break
    else:
        raise SystemExit("no source of velmora_ui in compile_commands.json")
    if os.path.basename(args[0]).startswith("ccache"):
        args = args[1:]
    kept = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c", "-MT", "-MF"):
            skip = True
            continue
        if a in ("-MD", "-MMD"):
            continue
        kept.append(a)
    return kept, entry["directory"]


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def check_case(case, flags, directory, work, root, cmake, nm, owners):
    name = case["name"]
    source_name = owners[case["owner"]] if case["owner"] else case["path"] or "qt/Probe/" + name
    place = os.path.join(work, name)
    shutil.rmtree(place, ignore_errors=True)
    source = os.path.join(place, "probe.dir", source_name + ".cpp")
    os.makedirs(os.path.dirname(source))
    with open(source, "w", encoding="utf-8") as out:
        out.write(case["source"])
    expect = case["expect"]

    if expect == "text":
        repo = os.path.join(place, "repo")
        os.makedirs(os.path.join(repo, os.path.dirname(source_name)))
        shutil.copy(source, os.path.join(repo, source_name + ".cpp"))
        rc, out = run(["git", "init", "-q", "."], repo)
        if rc == 0:
            rc, out = run(["git", "add", "."], repo)
        if rc != 0:
            return name + ": could not make its checkout: " + out
        rc, out = run([cmake, "-DROOT=" + repo, "-P", os.path.join(root, "tests/tools/check_owners.cmake")], repo)
        if rc == 0:
            return name + ": the text rules let it through"
        if "done outside its owner" not in out:
            return name + ": the text rules failed otherwise: " + out
        return None

    obj = source + ".o"
    defines = ["-DVELMORA_OWNS_" + case["owner"]] if case["owner"] else []
    rc, out = run(flags + defines + ["-o", obj, "-c", source], directory)
    if expect == "compile":
        if rc == 0:
            return name + ": it compiled"
        # A poisoned name, a header's #error or static_assert, or a member the
        # rules keep private.
        refusals = ("poisoned", "#error", "static assertion failed", "is private within this context")
        if not any(r in out for r in refusals):
            return name + ": it failed to compile for another reason: " + out[-2000:]
        return None
    if rc != 0:
        return name + ": it did not compile: " + out[-2000:]
    listing = os.path.join(place, "objects.txt")
    with open(listing, "w", encoding="utf-8") as out:
        out.write(obj + "\n")
    rc, out = run([cmake, "-DOBJECTS_FILE=" + listing, "-DNM=" + nm, "-P",
                   os.path.join(root, "tests/tools/check_symbols.cmake")], place)
    if expect == "symbol":
        if rc == 0:
            return name + ": the object check let it through"
        if source_name + ":" not in out:
            return name + ": the object check failed otherwise: " + out
        return None
    if rc != 0:
        return name + ": an ordinary use was refused: " + out
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("only", nargs="*")
    options = parser.parse_args()

    cases = read_table(os.path.join(options.root, "tests/tools/rule_spellings.txt"))
    if options.only:
        cases = [c for c in cases if c["name"] in options.only]
    owners = owners_of(options.root)
    for c in cases:
        if c["owner"] and c["owner"] not in owners:
            raise SystemExit(c["name"] + ": no owned thing " + c["owner"])
    flags, directory = program_flags(options.build)
    work = os.path.join(options.build, "rule_spellings")
    os.makedirs(work, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        faults = list(pool.map(lambda c: check_case(c, flags, directory, work, options.root, options.cmake,
                                                    options.nm, owners), cases))
    faults = [f for f in faults if f]
    for f in faults:
        print(f)
    print("%d spellings, %d let through or refused the wrong way" % (len(cases), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
