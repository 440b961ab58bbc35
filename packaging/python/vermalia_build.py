"""PEP 517 backend of the Python module vermalia.

Configures the headless CMake build (no window, no GUI library) for the
Python that runs the backend, builds the module's target alone and packs the
extension, with the stubs found beside its sources, into a wheel. Needs only
the standard library, the package wheel and cmake on PATH.
"""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import tomllib

from wheel.wheelfile import WheelFile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _pyproject():
    with open(os.path.join(SOURCE, "pyproject.toml"), "rb") as file:
        return tomllib.load(file)


def _version():
    """The project's version, as the root CMakeLists.txt declares it."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as file:
        match = re.search(r"project\(\s*Vermalia\s+VERSION\s+([0-9.]+)", file.read())
    if not match:
        raise RuntimeError("The project's version is not in CMakeLists.txt.")
    return match.group(1)


def _setting(settings, name, default):
    """A -C option of pip, else [tool.vermalia-build] of pyproject.toml, else the default."""
    if settings and settings.get(name):
        return settings[name]
    return _pyproject().get("tool", {}).get("vermalia-build", {}).get(name, default)


def _tags():
    """Interpreter, ABI and platform tags of the running Python, as in the module's file name."""
    version = f"{sys.version_info.major}{sys.version_info.minor}"
    if sys.implementation.name != "cpython":
        raise RuntimeError("The module vermalia is built for CPython only.")
    soabi = sysconfig.get_config_var("SOABI") or f"cpython-{version}"
    abi = "cp" + soabi.split("-")[1]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"cp{version}", abi, platform


def _metadata(version):
    project = _pyproject()["project"]
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {version}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
        f"Home-page: {project['urls']['Homepage']}",
        f"Author-email: {project['authors'][0]['name']} <{project['authors'][0]['email']}>",
        f"License: {project['license']['text']}",
    ]
    lines += [f"Classifier: {value}" for value in project.get("classifiers", [])]
    lines += [f"Requires-Dist: {value}" for value in project.get("dependencies", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {value}; extra == "{extra}"' for value in requirements]
    text = "\n".join(lines) + "\n"
    readme = project.get("readme")
    if readme and os.path.exists(os.path.join(SOURCE, readme)):
        with open(os.path.join(SOURCE, readme), encoding="utf-8") as file:
            text += "Description-Content-Type: text/markdown\n\n" + file.read()
    return text


def _dist_info(version):
    return f"vermalia-{version}.dist-info"


def _write_dist_info(folder, version, tag):
    info = os.path.join(folder, _dist_info(version))
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as file:
        file.write(_metadata(version))
    with open(os.path.join(info, "WHEEL"), "w", encoding="utf-8") as file:
        file.write(f"Wheel-Version: 1.0\nGenerator: vermalia_build {version}\nRoot-Is-Purelib: false\nTag: {tag}\n")
    with open(os.path.join(info, "top_level.txt"), "w", encoding="utf-8") as file:
        file.write("vermalia\n")
    return info


def _run(command):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True)


def _build_module(build_dir, settings):
    """Configures and builds the module's target; returns the folder of the built package."""
    cmake = shutil.which("cmake")
    if not cmake:
        raise RuntimeError("cmake is not on PATH; scripts/install-deps.sh installs it.")
    jobs = str(_setting(settings, "jobs", len(os.sched_getaffinity(0))))
    _run([cmake, "-S", SOURCE, "-B", build_dir,
          f"-DCMAKE_BUILD_TYPE={_setting(settings, 'build-type', 'Release')}",
          "-DVERMALIA_GUI=OFF", "-DVERMALIA_BUILD_TESTS=OFF", "-DVERMALIA_BUILD_BENCH=OFF",
          f"-DPython3_EXECUTABLE={sys.executable}"])
    _run([cmake, "--build", build_dir, "--target", "vermalia_python", "--parallel", jobs])
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    package = os.path.join(build_dir, "python", "vermalia")
    module = os.path.join(package, "_vermalia" + suffix)
    if not os.path.exists(module):
        raise RuntimeError(f"The build made no {os.path.basename(module)}; see CMake's note on the Python module above.")
    return package


def _source_files():
    """The files of the source tree: git's tracked ones, else every file outside build folders."""
    if os.path.exists(os.path.join(SOURCE, ".git")):
        done = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True, check=True)
        names = done.stdout.decode().split("\0")
        return sorted(name for name in names if name and os.path.isfile(os.path.join(SOURCE, name)))
    files = []
    for folder, subfolders, names in os.walk(SOURCE):
        subfolders[:] = [name for name in subfolders if not name.startswith(("build", ".")) and name != "__pycache__"]
        files += [os.path.relpath(os.path.join(folder, name), SOURCE) for name in names]
    return sorted(files)


# The PEP 517 hooks.

def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    version = _version()
    base = f"vermalia-{version}"
    name = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for path in _source_files():
            archive.add(os.path.join(SOURCE, path), f"{base}/{path}", recursive=False)
        info = tempfile.NamedTemporaryFile("w", encoding="utf-8", delete=False)
        with info:
            info.write(_metadata(version))
        archive.add(info.name, f"{base}/PKG-INFO")
        os.unlink(info.name)
    return name


def get_requires_for_build_wheel(config_settings=None):
    return ["wheel"]


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    interpreter, abi, platform = _tags()
    info = _write_dist_info(metadata_directory, _version(), f"{interpreter}-{abi}-{platform}")
    return os.path.basename(info)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    interpreter, abi, platform = _tags()
    tag = f"{interpreter}-{abi}-{platform}"
    chosen = _setting(config_settings, "build-dir", "")
    build_dir = os.path.abspath(chosen) if chosen else tempfile.mkdtemp(prefix="vermalia-build-")
    staging = tempfile.mkdtemp(prefix="vermalia-wheel-")
    try:
        package = _build_module(build_dir, config_settings)
        name = f"vermalia-{version}-{tag}.whl"
        with WheelFile(os.path.join(wheel_directory, name), "w") as wheel:
            # The package folder as the build lays it out: the extension
            # _vermalia, __init__.py, its stubs and py.typed.
            for entry in sorted(os.listdir(package)):
                if entry != "__pycache__":
                    wheel.write(os.path.join(package, entry), f"vermalia/{entry}")
            info = _write_dist_info(staging, version, tag)
            for entry in sorted(os.listdir(info)):
                wheel.write(os.path.join(info, entry), f"{_dist_info(version)}/{entry}")
        return name
    finally:
        shutil.rmtree(staging, ignore_errors=True)
        if not chosen:
            shutil.rmtree(build_dir, ignore_errors=True)
