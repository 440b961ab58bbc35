"""pip builds the module from the source tree in a fresh virtual environment.

The environment sees the system's packages (setuptools, wheel, NumPy) and no
index; its CMake build folder and everything else live in a temporary folder
of the working directory, removed at the end. The installed module must give
vermalia-cli's error of the bundled model 3A.
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

SOURCE = os.environ["VERMALIA_SOURCE_DIR"]
CLI = os.environ["VERMALIA_CLI"]
JOBS = os.environ.get("VERMALIA_PIP_JOBS", "4")

EVALUATE = """
import json, os, sys, vermalia
result = vermalia.evaluate(vermalia.Dataset(sys.argv[1]))
error = float(result["error"]) if isinstance(result, dict) else float(result.error)
folder = os.path.dirname(vermalia.__file__)
print(json.dumps({"error": error, "file": vermalia.__file__,
                  "typed": all(os.path.exists(os.path.join(folder, f)) for f in ("py.typed", "__init__.pyi"))}))
"""


class PipInstallTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pip ", dir=os.getcwd())
        self.venv = os.path.join(self.scratch, "venv")
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", self.venv], check=True)
        self.python = os.path.join(self.venv, "bin", "python")
        # Nothing from the build tree or the user's pip settings.
        self.env = {key: value for key, value in os.environ.items()
                    if key != "PYTHONPATH" and not key.startswith("PIP_")}
        self.env["PYTHONDONTWRITEBYTECODE"] = "1"

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def pip(self, *arguments):
        build = os.path.join(self.scratch, "build")
        command = [self.python, "-m", "pip", *arguments, "--no-index", "--no-cache-dir", "--no-build-isolation",
                   "--config-settings", f"build-dir={build}", "--config-settings", f"jobs={JOBS}", SOURCE]
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        return done.stdout

    def test_wheel_then_install_gives_the_programs_error(self):
        wheels = os.path.join(self.scratch, "wheels")
        self.pip("wheel", "--no-deps", "--wheel-dir", wheels)
        built = glob.glob(os.path.join(wheels, "vermalia-*.whl"))
        self.assertEqual(len(built), 1, os.listdir(wheels))
        tag = f"-cp{sys.version_info.major}{sys.version_info.minor}-"
        self.assertIn(tag, os.path.basename(built[0]))

        self.pip("install")
        dataset = os.path.join(SOURCE, "datasets", "3A.dat")
        done = subprocess.run([self.python, "-c", EVALUATE, dataset], env=self.env, capture_output=True,
                              text=True, cwd=self.scratch)
        self.assertEqual(done.returncode, 0, done.stderr)
        module = json.loads(done.stdout)
        self.assertTrue(module["file"].startswith(self.venv), module["file"])
        self.assertTrue(module["typed"], "the wheel holds the stubs and py.typed")

        cli = subprocess.run([CLI, "evaluate", dataset, "--json"], capture_output=True, text=True, check=True)
        self.assertEqual(module["error"], json.loads(cli.stdout)["error"])

    def test_source_archive_holds_what_a_build_needs(self):
        hooks = ("import sys; sys.path.insert(0, sys.argv[1]); import vermalia_build; "
                 "print(vermalia_build.build_sdist(sys.argv[2]))")
        done = subprocess.run([self.python, "-c", hooks, os.path.join(SOURCE, "packaging", "python"), self.scratch],
                              env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        name = done.stdout.strip()
        self.assertRegex(name, r"^vermalia-[0-9.]+\.tar\.gz$")
        with tarfile.open(os.path.join(self.scratch, name)) as archive:
            members = set(archive.getnames())
        base = name[:-len(".tar.gz")]
        for path in ("PKG-INFO", "pyproject.toml", "CMakeLists.txt", "packaging/python/vermalia_build.py",
                     "python/CMakeLists.txt", "datasets/3A.dat"):
            self.assertIn(f"{base}/{path}", members)


if __name__ == "__main__":
    unittest.main(verbosity=2)
