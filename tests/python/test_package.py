"""The package's layout: the names it has always offered, modules that
import only downwards, and one table of the quantities a fit gives."""

import ast
import dataclasses
import inspect
from pathlib import Path

import vprf
from vprf import _quantities

PACKAGE = Path(vprf.__file__).resolve().parent
BINDING = Path(__file__).resolve().parents[2] / "python" / "src"

# Every public name the package has offered, and the module of its concept.
PUBLIC_NAMES = {
    "fit": ["Models", "Fit", "IndexWarning", "load_models", "status_flags", "fit_flags",
            "FIT_FLAGS", "STATUS_FLAGS"],
    "profile": ["density", "PRINTED_HEIGHTS"],
    "grid": ["Grid", "read_grid", "write_grid", "read_tec_map", "write_tec_map", "grid_end_lines"],
    "runs": ["RunResult", "run", "read_run_config", "job_files"],
    "ionex": ["IonexMaps", "read_ionex"],
    "giro": ["GiroStation", "read_giro"],
    "prep": ["PrepSummary", "prepare"],
    "field": ["Field", "FieldSeries", "Tec", "TEC_REASONS", "PER_M3_PER_CM3"],
    "orbits": ["Orbits", "read_sp3"],
    "soundings": ["read_soundings", "read_observations", "sounding_statistics",
                  "sounding_statistics_text", "SOUNDING_VARIABLES", "STATISTICS_COLUMNS",
                  "DEFAULT_HEIGHT_BANDS"],
    "_quantities": ["STACK_LAYERS", "DIAGNOSTIC_LAYERS"],
    "_times": ["datetimes", "record_times", "seconds_since_2000"],
    "_core": ["InputError"],
}
# Names outside __all__ that the package's namespace has always held.
OUTSIDE_ALL = {"datetimes", "record_times", "seconds_since_2000"}


def test_every_public_name_imports_from_the_package_and_its_module():
    import importlib
    for module_name, names in PUBLIC_NAMES.items():
        module = importlib.import_module(f"vprf.{module_name}")
        for name in names:
            assert getattr(vprf, name) is getattr(module, name), (module_name, name)
    listed = {name for names in PUBLIC_NAMES.values() for name in names}
    assert set(vprf.__all__) == (listed - OUTSIDE_ALL) | {"__version__"}
    assert len(vprf.__all__) == len(set(vprf.__all__))
    assert vprf.__version__ == vprf._core.version


def _relative_imports(path: Path):
    """(line, names) of every "from . import ..." and "from vprf import ..."."""
    for node in ast.walk(ast.parse(path.read_text())):
        if isinstance(node, ast.ImportFrom) and (
                (node.level == 1 and node.module is None) or node.module == "vprf"):
            yield node.lineno, [alias.name for alias in node.names]


def test_no_module_imports_back_up_into_the_package():
    modules = {p.stem for p in PACKAGE.glob("*.py")} | {"_core"}
    for path in sorted(PACKAGE.glob("*.py")):
        if path.name == "__init__.py":
            continue
        for line, names in _relative_imports(path):
            assert set(names) <= modules, f"{path.name}:{line} imports {names} from the package"


def test_the_fit_quantities_are_one_table():
    fit_fields = [f.name for f in dataclasses.fields(vprf.Fit) if f.name != "bottomside_ratio"]
    assert sorted(fit_fields) == sorted(_quantities.FIT_VARIABLES)
    for name in vprf.STACK_LAYERS:
        assert _quantities.LAYER_UNITS[name] == _quantities.FIT_VARIABLES[name][0]


def test_the_package_init_holds_only_imports():
    tree = ast.parse((PACKAGE / "__init__.py").read_text())
    kinds = {type(node).__name__ for node in tree.body[1:]}
    assert kinds <= {"ImportFrom", "Import", "Assign"}
    assigned = [t.id for node in tree.body if isinstance(node, ast.Assign) for t in node.targets]
    assert assigned == ["__all__"]


def _unannotated(function):
    """The parameters (and "return") of a function that carry no annotation."""
    signature = inspect.signature(function)
    missing = [name for name, p in signature.parameters.items()
               if name not in ("self", "cls") and p.annotation is inspect.Parameter.empty]
    return missing + (["return"] if signature.return_annotation is inspect.Signature.empty else [])


def test_every_public_function_and_method_is_annotated_inline():
    for name in vprf.__all__:
        value = getattr(vprf, name)
        functions = {name: value} if inspect.isfunction(value) else {}
        if inspect.isclass(value) and value.__module__.startswith("vprf."):
            for member, attribute in vars(value).items():
                if isinstance(attribute, property):
                    attribute = attribute.fget
                if inspect.isfunction(attribute) and (not member.startswith("_") or member in (
                        "__init__", "__getattr__")):
                    functions[f"{name}.{member}"] = attribute
        for qualified, function in functions.items():
            assert _unannotated(function) == [], qualified


def test_the_core_stub_declares_every_name_of_the_compiled_part():
    declared = {}
    for node in ast.parse((PACKAGE / "_core.pyi").read_text()).body:
        if isinstance(node, ast.ClassDef):
            declared[node.name] = {item.name if isinstance(item, ast.FunctionDef) else item.target.id
                                   for item in node.body
                                   if isinstance(item, (ast.FunctionDef, ast.AnnAssign))}
        elif isinstance(node, ast.FunctionDef):
            declared[node.name] = set()
        elif isinstance(node, ast.AnnAssign):
            declared[node.target.id] = set()
    core = vprf._core
    public = {name for name in dir(core) if not name.startswith("_")}
    assert public <= set(declared), public - set(declared)
    for name, members in declared.items():
        if isinstance(getattr(core, name), type) and members:
            assert {m for m in dir(getattr(core, name)) if not m.startswith("_")} == members - {"__init__"}, name


def test_the_binding_includes_public_headers_only():
    """python/src binds include/vprf: no header of the library's layers."""
    for path in sorted(BINDING.glob("*.[ch]pp")):
        for number, line in enumerate(path.read_text().splitlines(), start=1):
            if line.startswith("#include \""):
                assert line == '#include "bind_common.hpp"', f"{path.name}:{number}: {line}"
