"""The package's rooms: each subpackage says its job, keeps its private
modules behind its face, and imports go one way. Every import counts, at a
module's top, inside a function, or for the type checker alone.

    python tests/python/test_layout.py [PACKAGE_FOLDER]

prints the import graph's circles and the arrows that reach past a face."""

import ast
import sys
from collections.abc import Iterator
from pathlib import Path

PACKAGE = Path(__file__).resolve().parents[2] / "python" / "zuvenk"


def module_name(path: Path, root: Path) -> str:
    parts = list(path.relative_to(root.parent).with_suffix("").parts)
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


def imports_of(path: Path, root: Path) -> Iterator[str]:
    """The package's modules that a file imports, by their dotted names."""
    name = module_name(path, root)
    package = name if path.name == "__init__.py" else name.rpartition(".")[0]
    modules = {module_name(p, root) for p in root.rglob("*.py")} | {f"{root.name}._engine"}
    for node in ast.walk(ast.parse(path.read_text(), str(path))):
        if isinstance(node, ast.Import):
            yield from (alias.name for alias in node.names if alias.name.split(".")[0] == root.name)
        elif isinstance(node, ast.ImportFrom):
            if node.level:
                base = package.split(".")[: len(package.split(".")) - node.level + 1]
                target = ".".join(base + ([node.module] if node.module else []))
            elif (node.module or "").split(".")[0] == root.name:
                target = node.module or ""
            else:
                continue
            for alias in node.names:  # `from . import _module` imports the module itself
                yield f"{target}.{alias.name}" if f"{target}.{alias.name}" in modules else target


def import_graph(root: Path = PACKAGE) -> dict[str, set[str]]:
    return {module_name(p, root): set(imports_of(p, root)) for p in sorted(root.rglob("*.py"))}


def circles(graph: dict[str, set[str]]) -> list[list[str]]:
    """The strongly connected groups of more than one module (Tarjan's algorithm)."""
    index: dict[str, int] = {}
    low: dict[str, int] = {}
    stack: list[str] = []
    found: list[list[str]] = []

    def visit(node: str) -> None:
        index[node] = low[node] = len(index)
        stack.append(node)
        for target in graph.get(node, ()):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                group.append(member)
                if member == node:
                    break
            if len(group) > 1 or node in graph.get(node, ()):
                found.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def past_a_face(graph: dict[str, set[str]]) -> list[tuple[str, str]]:
    """Imports of a private module (`_name`) from outside the package that holds it."""
    wrong = []
    for module, targets in graph.items():
        for target in targets:
            holder, _, last = target.rpartition(".")
            if last.startswith("_") and not last.startswith("__") and not (module + ".").startswith(holder + "."):
                wrong.append((module, target))
    return sorted(wrong)


def test_no_import_circles() -> None:
    assert circles(import_graph()) == []


def test_private_modules_stay_behind_their_subpackage() -> None:
    assert past_a_face(import_graph()) == []


def test_every_subpackage_says_its_job_and_its_other_modules_are_private() -> None:
    for init in PACKAGE.glob("*/__init__.py"):
        assert ast.get_docstring(ast.parse(init.read_text())), f"{init.parent.name} says no job"
        public = [p.name for p in init.parent.glob("*.py") if not p.name.startswith("_")]
        assert public == [], f"{init.parent.name}: modules outside its face: {public}"


if __name__ == "__main__":
    root = Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else PACKAGE
    graph = import_graph(root)
    print(f"{len(graph)} modules, {sum(map(len, graph.values()))} import arrows")
    for group in circles(graph):
        print("circle:", " ".join(group))
    for module, target in past_a_face(graph):
        print("past a face:", module, "->", target)
