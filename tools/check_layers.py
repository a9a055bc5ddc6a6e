#!/usr/bin/env python3
"""Checks that the source folders depend on each other in one direction only.

Usage: check_layers.py <source root> [<layers file>]   (default: <source root>/tools/layers.txt)

The layers file lists the folders from the lowest layer up, one a line, and the allowed
exceptions as "seam <from> -> <to>" lines. A folder may include its own headers and those of
the folders below it (#include "folder/...", <folder/...> or a path relative to the file such as
"../folder/..."), and the targets its CMakeLists.txt files make (kolvanta_library, add_library,
add_executable) may link only its own and lower folders' libraries, wherever the link is written
(the folder's CMakeLists.txt files or the top-level one); a seam allows includes only. Every file
and include that breaks the rule is listed, and the exit status is 1.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*("([^"]+)"|<([^>]+)>)')
CMAKE_CALL = re.compile(r"\b(kolvanta_library|add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)", re.S)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "SOURCES", "DEPENDS"}


def read_layers(path):
    """The folders in layer order and the set of (from, to) seams."""
    layers, seams = [], set()
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            words = text.split()
            if len(words) == 1:
                layers.append(words[0])
            elif len(words) == 4 and words[0] == "seam" and words[2] == "->":
                seams.add((words[1], words[3]))
            else:
                raise SystemExit(f"{path}:{number}: neither a folder nor 'seam <from> -> <to>': {text}")
    for seam in seams:
        for folder in seam:
            if folder not in layers:
                raise SystemExit(f"{path}: the seam {seam[0]} -> {seam[1]} names {folder}, which is no layer")
    return layers, seams


def source_files(root, folder):
    for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def top_folder(root, path):
    """The top-level folder of the tree that holds path, or None when it lies outside the tree."""
    relative = os.path.relpath(os.path.normpath(path), root)
    if relative == os.curdir or relative.startswith(os.pardir):
        return None
    parts = relative.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def include_target(root, path, quoted, name):
    """The top-level folder a header include names, or None for the file's own folder's plain
    names and for headers from outside the tree. A quoted name is looked up beside the including
    file first, as the compiler does; an angled one counts only when the tree holds it (<sound/...>
    may as well be a system header)."""
    if quoted:
        beside = os.path.join(os.path.dirname(path), name)
        if os.path.exists(beside) or name.startswith(("./", "../")):
            return top_folder(root, beside)
    elif not os.path.exists(os.path.join(root, name)):
        return None
    return name.split("/", 1)[0] if "/" in name else None


def include_faults(root, layers, seams):
    rank = {folder: position for position, folder in enumerate(layers)}
    # Top-level folders of the tree that are no layer (tests, tools, ...) are never included.
    others = {name for name in os.listdir(root)
              if os.path.isdir(os.path.join(root, name)) and name not in rank and not name.startswith(".")}
    faults, checked = [], 0
    for folder in layers:
        for path in source_files(root, folder):
            checked += 1
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as lines:
                for number, line in enumerate(lines, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quoted = match.group(2) is not None
                    target = include_target(root, path, quoted, match.group(2) if quoted else match.group(3))
                    if target is None or target == folder or (folder, target) in seams:
                        continue
                    if target in rank and rank[target] > rank[folder]:
                        faults.append(f"{relative}:{number}: #include {match.group(1)}: {folder} may not "
                                      f"include {target}, a higher layer")
                    elif target in others:
                        faults.append(f"{relative}:{number}: #include {match.group(1)}: {target} is no layer "
                                      f"that {folder} may include")
    return faults, checked


def cmake_files(root, layers):
    """(file, folder) of the top-level CMakeLists.txt (no folder) and of each layer's."""
    top = os.path.join(root, "CMakeLists.txt")
    if os.path.exists(top):
        yield top, None
    for folder in layers:
        for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
            if "CMakeLists.txt" in names:
                yield os.path.join(directory, "CMakeLists.txt"), folder


def cmake_calls(root, layers):
    """(file, folder, call, words) of each target-making and linking call of the CMake files."""
    for path, folder in cmake_files(root, layers):
        with open(path, encoding="utf-8") as f:
            text = "\n".join(line.split("#", 1)[0] for line in f)
        for match in CMAKE_CALL.finditer(text):
            words = match.group(2).split()
            if words:
                yield os.path.relpath(path, root), folder, match.group(1), words


def link_faults(root, layers):
    rank = {folder: position for position, folder in enumerate(layers)}
    calls = list(cmake_calls(root, layers))
    # The folder each target belongs to: the one whose CMake file makes it.
    owner = {}
    for _, folder, call, words in calls:
        if folder is None:
            continue
        if call == "kolvanta_library":
            owner["kolvanta_" + words[0]] = folder
        elif call in ("add_library", "add_executable"):
            owner[words[0]] = folder
    faults = []
    for relative, folder, call, words in calls:
        if call == "kolvanta_library":
            depending = folder
            linked = words[words.index("DEPENDS") + 1:] if "DEPENDS" in words else []
            if "SOURCES" in linked:
                linked = linked[:linked.index("SOURCES")]
        elif call == "target_link_libraries":
            # The link belongs to the target's folder, wherever it is written.
            depending = owner.get(words[0], folder)
            linked = words[1:]
        else:
            continue
        if depending is None:
            continue
        for library in linked:
            if library in LINK_KEYWORDS or library not in owner:
                continue
            if rank[owner[library]] > rank[depending]:
                faults.append(f"{relative}: {words[0]} links {library}: {depending} may not depend on "
                              f"{owner[library]}, a higher layer")
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        raise SystemExit(__doc__)
    root = argv[1]
    layers, seams = read_layers(argv[2] if len(argv) == 3 else os.path.join(root, "tools", "layers.txt"))
    faults, checked = include_faults(root, layers, seams)
    faults += link_faults(root, layers)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} dependencies against the layers (tools/layers.txt)")
        return 1
    print(f"{checked} files in {len(layers)} layers: every include and library link goes down "
          f"(seams: {', '.join(f'{a} -> {b}' for a, b in sorted(seams)) or 'none'})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
