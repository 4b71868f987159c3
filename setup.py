"""Builds the Python module move_handler with CMake (see pyproject.toml).

The compiled part, move_handler/_move_handler, is the target _move_handler of
python/CMakeLists.txt, built for the Python that runs this; the package's
Python files come from python/move_handler/.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    """The project's version, set in CMakeLists.txt only."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(move_handler VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # MH_CMAKE_BUILD: a folder where the module is configured already
        # (make python's), brought up to date rather than built anew.
        given = os.environ.get("MH_CMAKE_BUILD")
        build = pathlib.Path(given) if given else pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = str(os.cpu_count() or 1)
        if not given:
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                            "-DCMAKE_BUILD_TYPE=Release", "-DMH_PYTHON=ON", "-DMH_TESTS=OFF",
                            f"-DPython_EXECUTABLE={sys.executable}"],
                           check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "_move_handler"],
                       check=True)
        built = next((build / "python" / "move_handler").glob("_move_handler*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    packages=["move_handler"],
    package_dir={"": "python"},
    package_data={"move_handler": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("move_handler._move_handler", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of the way of the CMake build folders (build/ is make's).
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
    zip_safe=False,
)
