#!/usr/bin/env python3
"""Checks the layering of the sources, from their includes.

    check_layering.py ROOT        checks the tree at ROOT (engine/ and src/); exit 1 on a fault
    check_layering.py --self-test plants each fault in a small tree and checks that it is found

The rules:
  - the engine includes nothing of the game;
  - the game includes no SDL, GL, epoxy, Bullet, curl or stb header (the engine wraps them),
    and Dear ImGui only in the level editor (src/authoring);
  - the game includes no engine header from a module's detail/ folder, and drives an engine
    (engine/core/EngineDriver.h) only where it plays sessions: src/bot and src/app;
  - game logic reads no clock and no random device: std::chrono and std::random_device only in
    src/app and src/balance (the command line and the balance lab), so that a seed replays a run;
  - src/collector, the analytics collector, is a program of its own with no scene code: it may
    use curl and the clock;
  - no folder of src/ includes, directly or through other folders, a folder that includes it.
Every fault is printed as "path:line: what is wrong" (a cycle as the folders around it).
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
THIRD_PARTY = re.compile(r'^(SDL2?/|SDL[_.]|GL/|GLES\d?/|epoxy/|bullet/|btBullet|Bullet[A-Z]|LinearMath/|'
                         r'BulletCollision/|BulletDynamics/|curl/|stb_|stb/)')
IMGUI = re.compile(r'^(imgui/)?imgui[^/]*\.h$')
CLOCK = re.compile(r'std::chrono|std::random_device|#\s*include\s*<chrono>')
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.inl')
CLOCK_FOLDERS = ('app', 'balance')
DRIVER_FOLDERS = ('app', 'bot')
OWN_PROGRAMS = ('collector',)   # not the game: no scene code, libraries of their own


def sources(root, top):
    base = os.path.join(root, top)
    for folder, _, files in os.walk(base):
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, '/'), path


def code_lines(path):
    """The file's lines with their numbers, comments blanked (line and block comments)."""
    in_block = False
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            text = ''
            i = 0
            while i < len(line):
                if in_block:
                    end = line.find('*/', i)
                    if end < 0:
                        i = len(line)
                    else:
                        in_block = False
                        i = end + 2
                elif line.startswith('//', i):
                    break
                elif line.startswith('/*', i):
                    in_block = True
                    i += 2
                else:
                    text += line[i]
                    i += 1
            yield number, text


def game_folders(root):
    src = os.path.join(root, 'src')
    if not os.path.isdir(src):
        return set()
    return {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}


def check(root):
    faults = []
    folders = game_folders(root)

    for rel, path in sources(root, 'engine'):
        for number, line in code_lines(path):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(2)
            first = target.split('/')[0]
            if m.group(1) == '"' and (target.startswith('src/') or '../' in target or first in folders):
                faults.append(f'{rel}:{number}: the engine includes the game ("{target}")')

    edges = {}   # folder -> {folder it includes: first place it does}
    for rel, path in sources(root, 'src'):
        parts = rel.split('/')
        folder = parts[1] if len(parts) > 2 else ''
        for number, line in code_lines(path):
            if CLOCK.search(line) and folder not in CLOCK_FOLDERS + OWN_PROGRAMS:
                faults.append(f'{rel}:{number}: game logic reads the clock or a random device '
                              f'(only src/app and src/balance may)')
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(2)
            if THIRD_PARTY.match(target) and folder not in OWN_PROGRAMS:
                faults.append(f'{rel}:{number}: the game includes a library the engine wraps (<{target}>)')
            if IMGUI.match(target) and folder != 'authoring':
                faults.append(f'{rel}:{number}: Dear ImGui outside the level editor (<{target}>)')
            if m.group(1) == '"' and re.match(r'^engine/[^/]+/(.*/)?detail/', target):
                faults.append(f'{rel}:{number}: the game includes an engine detail header ("{target}")')
            if target == 'engine/core/EngineDriver.h' and folder not in DRIVER_FOLDERS:
                faults.append(f'{rel}:{number}: the game drives an engine outside src/bot and src/app ("{target}")')
            first = target.split('/')[0]
            if m.group(1) == '"' and first in folders and folder and first != folder:
                edges.setdefault(folder, {}).setdefault(first, f'{rel}:{number}')

    faults += cycles(edges)
    return faults


def cycles(edges):
    """One fault per folder cycle, named from its alphabetically first folder."""
    faults = []
    seen = set()
    for start in sorted(edges):
        # Depth-first search for a way back to `start`.
        stack = [(start, [start])]
        visited = set()
        while stack:
            node, trail = stack.pop()
            for nxt in sorted(edges.get(node, {}), reverse=True):
                if nxt == start:
                    ring = trail
                    key = frozenset(ring)
                    if key not in seen and min(ring) == start:
                        seen.add(key)
                        steps = [f'{a} -> {b} ({edges[a][b]})' for a, b in zip(ring, ring[1:] + [start])]
                        faults.append('folders include each other: ' + '; '.join(steps))
                elif nxt not in visited:
                    visited.add(nxt)
                    stack.append((nxt, trail + [nxt]))
    return faults


def self_test():
    """Each planted fault is found, and a clean tree passes."""
    cases = [
        ('clean', {'src/a/A.cpp': '#include "b/B.h"\n// std::chrono in a comment\n', 'src/b/B.h': '\n',
                   'src/app/Main.cpp': '#include <chrono>\nauto r = std::random_device{}();\n',
                   'src/authoring/Panel.cpp': '#include <imgui.h>\n',
                   'src/bot/Session.cpp': '#include "engine/core/EngineDriver.h"\n',
                   'src/collector/Store.cpp': '#include <curl/curl.h>\nauto t = std::chrono::seconds(1);\n',
                   'engine/core/X.cpp': '#include "engine/core/detail/Y.h"\n#include <SDL.h>\n'}, None),
        ('engine includes the game', {'engine/core/X.cpp': '#include "runscene/GameManager.h"\n',
                                      'src/runscene/GameManager.h': '\n'}, 'the engine includes the game'),
        ('engine includes src/', {'engine/core/X.cpp': '#include "src/runscene/GameManager.h"\n'},
         'the engine includes the game'),
        ('SDL in the game', {'src/player/P.cpp': '#include <SDL.h>\n'}, 'a library the engine wraps'),
        ('GL in the game', {'src/player/P.cpp': '#include <GL/gl.h>\n'}, 'a library the engine wraps'),
        ('epoxy in the game', {'src/player/P.cpp': '#include <epoxy/gl.h>\n'}, 'a library the engine wraps'),
        ('Bullet in the game', {'src/player/P.cpp': '#include <btBulletDynamicsCommon.h>\n'}, 'a library the engine wraps'),
        ('Bullet math in the game', {'src/player/P.cpp': '#include <LinearMath/btVector3.h>\n'}, 'a library the engine wraps'),
        ('curl in the game', {'src/player/P.cpp': '#include <curl/curl.h>\n'}, 'a library the engine wraps'),
        ('stb in the game', {'src/player/P.cpp': '#include <stb_image.h>\n'}, 'a library the engine wraps'),
        ('ImGui outside the editor', {'src/runscene/R.cpp': '#include <imgui.h>\n'}, 'Dear ImGui outside'),
        ('an engine detail header', {'src/player/P.cpp': '#include "engine/physics/detail/WorldImpl.h"\n'},
         'engine detail header'),
        ('an engine driven from game logic', {'src/runscene/R.cpp': '#include "engine/core/EngineDriver.h"\n'},
         'drives an engine'),
        ('the clock in game logic', {'src/player/P.cpp': 'auto t = std::chrono::steady_clock::now();\n'}, 'reads the clock'),
        ('a random device in game logic', {'src/bot/B.cpp': 'std::random_device d;\n'}, 'reads the clock'),
        ('two folders include each other', {'src/a/A.cpp': '#include "b/B.h"\n', 'src/b/B.cpp': '#include "a/A.h"\n'},
         'folders include each other: a -> b'),
        ('a cycle through a third folder', {'src/a/A.cpp': '#include "b/B.h"\n', 'src/b/B.cpp': '#include "c/C.h"\n',
                                            'src/c/C.cpp': '#include "a/A.h"\n'},
         'folders include each other: a -> b (src/a/A.cpp:1); b -> c (src/b/B.cpp:1); c -> a (src/c/C.cpp:1)'),
    ]
    failures = 0
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write(text)
            faults = check(root)
        if expected is None and faults:
            print(f'FAIL {name}: a clean tree gave {faults}')
            failures += 1
        elif expected is not None and (len(faults) != 1 or expected not in faults[0]):
            print(f'FAIL {name}: expected one fault with "{expected}", got {faults}')
            failures += 1
        else:
            print(f'ok   {name}')
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layering fault(s)')
        return 1
    print('layering: no fault')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
