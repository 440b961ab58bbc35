"""The Python module against the command-line program on the bundled model 3D."""

import concurrent.futures
import csv
import json
import os
import pickle
import shutil
import sqlite3
import subprocess
import tempfile
import threading
import unittest

import numpy

import vermalia

SOURCE = os.environ["VERMALIA_SOURCE_DIR"]
CLI = os.environ["VERMALIA_CLI"]
DATASET = os.path.join(SOURCE, "datasets", "3D.dat")
PHASES = ["Frozen", "Pre Man", "Post Man", "Final Growth"]


def cli(*arguments):
    """stdout of one vermalia-cli command that must succeed."""
    done = subprocess.run([CLI, *arguments], capture_output=True, text=True, check=True)
    return done.stdout


def without_seconds(report):
    """The report without what differs between equal evaluations: the time and the thread count."""
    return {key: value for key, value in report.items() if key not in ("seconds", "threads")}


class DatasetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dataset = vermalia.Dataset(DATASET)
        cls.info = {}
        for line in cli("info", DATASET).splitlines():
            key, _, value = line.partition(": ")
            cls.info.setdefault(key, value)

    def test_search_parameters_experiments_and_model_are_those_info_prints(self):
        dataset = self.dataset
        self.assertEqual(dataset.search_name, self.info["search"])
        params = dataset.sim_params
        self.assertEqual((params["DimX"], params["DimY"], params["NumMorphogens"]), (32, 90, 3))
        self.assertEqual(params["Dt"], 0.1)
        experiments = dataset.experiments
        self.assertEqual(len(experiments), int(self.info["experiments"]))
        self.assertEqual([e["index"] for e in experiments], list(range(len(experiments))))
        self.assertEqual(experiments[1]["name"], "Decapitation")
        treated = [e for e in experiments if e["drugs"] or e["rnai"]]
        self.assertTrue(treated, "the bundled database has treated experiments")
        for drug in (d for e in treated for d in e["drugs"]):
            self.assertIsInstance(drug["name"], str)
            self.assertLessEqual(drug["start"], drug["end"])
        self.assertEqual(dataset.model_text, self.info["model"])

    def test_model_text_round_trip_and_counts_equal_the_model_form(self):
        model = vermalia.Model(self.dataset.model_text)
        self.assertEqual(str(model), self.dataset.model_text)
        self.assertEqual(model, self.dataset.model)
        self.assertEqual(f"{len(model.used_products)} ({len(model.products)})", self.info["Prod"])
        self.assertEqual(f"{len(model.used_links)} ({len(model.links)})", self.info["Links"])
        self.assertEqual(f"{model.used_complexity} ({model.complexity})", self.info["Complex"])
        self.assertEqual(model.products[0]["id"], 0)
        self.assertEqual(set(model.links[0]), {"regulator", "target", "dc", "hc", "and"})

    def test_dataset_and_model_pickle_for_process_pools(self):
        again = pickle.loads(pickle.dumps(self.dataset))
        self.assertEqual(again.path, DATASET)
        self.assertEqual(again.model_text, self.dataset.model_text)
        model = self.dataset.model
        self.assertEqual(pickle.loads(pickle.dumps(model)), model)

    def test_bad_path_raises_the_os_error_or_value_error(self):
        with tempfile.TemporaryDirectory() as folder:
            text_file = os.path.join(folder, "notes.dat")
            with open(text_file, "w", encoding="utf-8") as handle:
                handle.write("not a database\n")
            missing = os.path.join(folder, "missing.dat")
            cases = {
                "missing file": (missing, FileNotFoundError,
                                 f'The file "{missing}" does not exist.'),
                "folder": (folder, IsADirectoryError, f'"{folder}" is a folder, not a dataset file.'),
                "not a database": (text_file, ValueError,
                                   f'The file "{text_file}" is not a dataset: '
                                   "it cannot be read as an SQLite database."),
            }
            for name, (path, error, message) in cases.items():
                with self.subTest(name), self.assertRaises(error) as raised:
                    vermalia.Dataset(path)
                shown = raised.exception.strerror if isinstance(raised.exception, OSError) else str(raised.exception)
                self.assertEqual(shown, message, name)

    def test_bad_model_raises_value_error_with_the_programs_message(self):
        cases = {
            "unterminated text": ("(0 0 1 1 0|1 0 1 1 0",
                                  'The model text "(0 0 1 1 0|1 0 1 1 0" cannot be read: '
                                  'it is not a complete "(products*links)" text.'),
            "empty text": ("", 'The model text "" cannot be read: it is not a complete "(products*links)" text.'),
            "anchor product missing": ("(0 0 1 1 0*)", "The given model cannot be simulated: The model has no product 1."),
            "link to a missing product": ("(0 0 1 1 0|1 0 1 1 0|2 0 1 1 0|3 0 1 1 0*0 9 0.5 6 0)",
                                          "The given model cannot be simulated: The link from 0 to 9 names "
                                          "the product 9, which the model does not have."),
        }
        for name, (text, message) in cases.items():
            with self.subTest(name), self.assertRaises(ValueError) as raised:
                vermalia.Model(text)
            self.assertEqual(str(raised.exception), message, name)

    def test_bad_experiment_raises_index_key_or_type_error(self):
        count = len(self.dataset.experiments)
        cases = {
            "index past the end": (count, IndexError),
            "negative index past the start": (-count - 1, IndexError),
            "unknown name": ("No such experiment", KeyError),
            "neither index nor name": (1.5, TypeError),
        }
        for name, (experiment, error) in cases.items():
            with self.subTest(name), self.assertRaises(error):
                vermalia.run(self.dataset, experiment)

    def test_refused_parameters_raise_the_command_lines_sentence(self):
        cases = {
            "negative step count": "UPDATE SimParams SET PreManNumSteps = -1",
            "grid too large to allocate": "UPDATE SimParams SET DimX = 100000, DimY = 100000",
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, update in cases.items():
                with self.subTest(name):
                    path = os.path.join(folder, name.replace(" ", "-") + ".dat")
                    shutil.copy(DATASET, path)
                    with sqlite3.connect(path) as connection:
                        connection.execute(update)
                    connection.close()
                    dataset = vermalia.Dataset(path)
                    checked = subprocess.run([CLI, "check", path], capture_output=True, text=True)
                    self.assertEqual(dataset.warnings, checked.stdout.splitlines())
                    refused = subprocess.run([CLI, "evaluate", path], capture_output=True, text=True)
                    self.assertEqual(refused.returncode, 2)
                    sentence = refused.stderr.strip().removeprefix("vermalia-cli: ")
                    for call in (lambda: vermalia.evaluate(dataset), lambda: vermalia.run(dataset, 0)):
                        with self.assertRaises(ValueError) as raised:
                            call()
                        self.assertEqual(str(raised.exception), sentence)
        self.assertEqual(self.dataset.warnings, [])

    def test_evaluate_refuses_bad_arguments(self):
        with self.assertRaises(ValueError):
            vermalia.evaluate(self.dataset, threads=65)


class EvaluateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dataset = vermalia.Dataset(DATASET)
        cls.serial = vermalia.evaluate(cls.dataset, threads=1)

    def test_evaluate_equals_the_command_lines_json(self):
        printed = json.loads(cli("evaluate", DATASET, "--threads", "3", "--json"))
        self.assertEqual(set(self.serial), set(printed))
        self.assertEqual(without_seconds(self.serial), without_seconds(printed))
        self.assertGreater(len(self.serial["terms"]), 0)

    def test_fast_evaluate_equals_the_command_lines_fast_json(self):
        fast = vermalia.evaluate(self.dataset, threads=2, fast=True)
        printed = json.loads(cli("evaluate", DATASET, "--threads", "3", "--fast", "--json"))
        self.assertEqual(fast["mode"], "fast")
        self.assertEqual(self.serial["mode"], "exact")
        self.assertEqual(without_seconds(fast), without_seconds(printed))
        self.assertLessEqual(abs(fast["error"] - self.serial["error"]), 1e-9 * abs(self.serial["error"]))

    def test_thread_pool_evaluate_equals_serial(self):
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            results = list(pool.map(lambda _: vermalia.evaluate(self.dataset, threads=1), range(3)))
        for result in results:
            self.assertEqual(without_seconds(result), without_seconds(self.serial))

    def test_python_runs_beside_an_evaluation(self):
        # The worker marks the span of its call. Holding the GIL, the call would
        # let this thread run only once it has returned, and the worker would
        # clear the mark within one switch interval, long before the spin ends.
        inside = threading.Event()
        left = threading.Event()
        outcome = {}

        def job():
            inside.set()
            outcome["result"] = vermalia.evaluate(self.dataset, threads=1)
            left.set()

        worker = threading.Thread(target=job)
        worker.start()
        inside.wait()
        spins = sum(1 for _ in range(2_000_000))
        still_inside = not left.is_set()
        worker.join()
        self.assertEqual(spins, 2_000_000)
        self.assertTrue(still_inside, "the evaluation held the GIL")
        self.assertEqual(without_seconds(outcome["result"]), without_seconds(self.serial))

    def test_a_dataset_stays_usable_after_others_are_opened(self):
        # Opening a dataset refills the process-wide region types; records of
        # the datasets opened before must keep theirs.
        other = vermalia.Dataset(os.path.join(SOURCE, "datasets", "3A.dat"))
        vermalia.Dataset(DATASET)
        self.assertEqual(without_seconds(vermalia.evaluate(self.dataset, threads=2)),
                         without_seconds(self.serial))
        printed = json.loads(cli("evaluate", other.path, "--json"))
        self.assertEqual(without_seconds(vermalia.evaluate(other, threads=2)), without_seconds(printed))

    def test_given_model_is_evaluated_instead_of_individual_1s(self):
        given = vermalia.Model(self.dataset.model_text)
        self.assertEqual(without_seconds(vermalia.evaluate(self.dataset, given, threads=4)),
                         without_seconds(self.serial))


class RunTest(unittest.TestCase):
    def test_phase_ends_as_arrays_and_the_last_equals_the_end_worm_csv(self):
        dataset = vermalia.Dataset(DATASET)
        for fast in (False, True):
            with self.subTest(fast=fast):
                self.check_run(dataset, fast)

    def check_run(self, dataset, fast):
        result = vermalia.run(dataset, "Decapitation", fast=fast)
        self.assertEqual((result["experiment"], result["index"]), ("Decapitation", 1))
        self.assertEqual(result["shape"], (90, 32))
        self.assertEqual([phase["phase"] for phase in result["phases"]], PHASES)
        self.assertEqual([phase["number"] for phase in result["phases"]], [1, 2, 3, 4])
        products = result["products"]
        for phase in result["phases"]:
            fields, alive = phase["fields"], phase["alive"]
            self.assertEqual(fields.shape, (90 * 32, len(products)))
            self.assertEqual((fields.dtype, alive.dtype, alive.shape), (numpy.float64, numpy.bool_, (90 * 32,)))
            # The array views the one buffer the engine filled.
            self.assertIsNotNone(fields.base)
            self.assertTrue(fields.flags["C_CONTIGUOUS"])
            self.assertFalse(fields[~alive].any(), phase["phase"])
        decapitated = result["phases"][2]["alive"].sum()
        self.assertLess(decapitated, result["phases"][1]["alive"].sum())

        with tempfile.TemporaryDirectory() as folder:
            cli("run", DATASET, "--experiment", "Decapitation", "--out", folder, *(["--fast"] if fast else []))
            with open(os.path.join(folder, "end-worm.csv"), newline="", encoding="utf-8") as handle:
                rows = list(csv.reader(handle))
        self.assertEqual(rows[0], ["x", "y", "alive"] + [str(p) for p in products])
        last = result["phases"][-1]
        expected_alive = numpy.array([row[2] == "1" for row in rows[1:]])
        expected_fields = numpy.array([[float(value) for value in row[3:]] for row in rows[1:]])
        numpy.testing.assert_array_equal(last["alive"], expected_alive)
        numpy.testing.assert_array_equal(last["fields"], expected_fields)
        # Row order: y outer, x inner, so cell = x + y * dimX.
        self.assertEqual((rows[33][0], rows[33][1]), ("0", "1"))


if __name__ == "__main__":
    unittest.main()
