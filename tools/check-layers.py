#!/usr/bin/python3
"""Checks the include direction between the folders under src/.

Each folder may include its own files and the folders of lower layers only. Folders that share a
layer never include each other; a folder missing from LAYERS is an error, so a new one gets a place.
Prints every include that breaks the rule and exits 1.
"""
import pathlib
import re
import sys

# Highest first. Entry points, then features, then the shared model, then the shell.
LAYERS = [
    ("entry: start-up and setup hook", ["app"]),
    ("entry: the command table", ["commands"]),
    ("entry: status item menu and actions, hot-key", ["tray", "hotkey"]),
    ("features", ["windows", "wake", "updater"]),
    ("shared model", ["model"]),
    ("shell interface", ["shell"]),
]
# The shell's two backends implement its interface: they include it and nothing of the core, the
# interface never includes them, and neither includes the other.
SHELL_BACKENDS = ["shell/gtk", "shell/headless"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(path, src):
    """The folder a file under src/ belongs to: shell backends by their own name, else the top folder."""
    rel = path.relative_to(src).as_posix()
    for backend in SHELL_BACKENDS:
        if rel.startswith(backend + "/"):
            return backend
    return rel.split("/", 1)[0] if "/" in rel else None


def rank(folder):
    if folder in SHELL_BACKENDS:
        return len(LAYERS) - 1
    for index, (_, folders) in enumerate(LAYERS):
        if folder in folders:
            return index
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    problems = []
    edges = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        source = folder_of(path, src)
        if source is None:  # main.cpp: the process entry sits above everything
            continue
        if rank(source) is None:
            problems.append(f"{path.relative_to(root)}: folder src/{source} has no layer in tools/check-layers.py")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target_path = src / match.group(1)
            if not target_path.exists():
                continue  # generated or not ours
            target = folder_of(target_path, src)
            if target is None or target == source:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}: #include \"{match.group(1)}\""
            edges.setdefault((source, target), where)
            target_rank = rank(target)
            if target_rank is None:
                problems.append(f"{where}: folder src/{target} has no layer in tools/check-layers.py")
            elif source.startswith("shell") and not target.startswith("shell"):
                problems.append(f"{where}: the shell includes nothing of the core (src/{target})")
            elif source in SHELL_BACKENDS and target == "shell":
                continue
            elif target in SHELL_BACKENDS:
                problems.append(f"{where}: only src/{target} itself and tests know the {target} backend")
            elif target_rank == rank(source):
                problems.append(f"{where}: src/{source} and src/{target} share a layer and must not include each other")
            elif target_rank < rank(source):
                problems.append(f"{where}: src/{source} may not include src/{target}, a layer above it")
    for (source, target), where in sorted(edges.items()):
        if source < target and (target, source) in edges:
            problems.append(f"src/{source} and src/{target} include each other: {where} and {edges[(target, source)]}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layer order (highest first): "
              + " > ".join("/".join(folders) for _, folders in LAYERS) + " (implemented by " + " and ".join(SHELL_BACKENDS) + ")")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
