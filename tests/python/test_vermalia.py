"""The Python package against the command-line program on the bundled models 3D and 3B."""

import ast
import concurrent.futures
import csv
import inspect
import json
import math
import multiprocessing
import os
import pathlib
import pickle
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest
from collections.abc import Mapping

import numpy

import vermalia

SOURCE = os.environ["VERMALIA_SOURCE_DIR"]
CLI = os.environ["VERMALIA_CLI"]
DATASET = os.path.join(SOURCE, "datasets", "3D.dat")
SMALL = os.path.join(SOURCE, "datasets", "3B.dat")
PHASES = ["Frozen", "Pre Man", "Post Man", "Final Growth"]


def cli(*arguments):
    """stdout of one vermalia-cli command that must succeed."""
    done = subprocess.run([CLI, *arguments], capture_output=True, text=True, check=True)
    return done.stdout


def without_seconds(report):
    """The report without what differs between equal evaluations: the time and the thread count."""
    return {key: value for key, value in report.items() if key not in ("seconds", "threads")}


def evaluate_in_worker(path):
    """An evaluation made in a worker process and sent back."""
    return vermalia.evaluate(vermalia.Dataset(path), threads=1)


def uninitialised(cls):
    """An instance made without __init__, as a careless subclass or copy would leave it."""
    return cls.__new__(cls)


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
        self.assertEqual((params.dim_x, params.dim_y, params.num_morphogens), (32, 90, 3))
        self.assertEqual(params.dt, 0.1)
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

    def test_front_is_the_one_info_lists(self):
        lines = cli("info", DATASET).splitlines()
        start = next(k for k, line in enumerate(lines) if line.startswith("front (error, complexity, individual): "))
        listed = [line.split("\t") for line in lines[start + 1:]]
        front = self.dataset.front
        self.assertEqual(len(front), int(lines[start].rsplit(" ", 1)[1]))
        self.assertEqual([(f"{error:.9g}", str(complexity), str(individual)) for error, complexity, individual in front],
                         [(e.strip(), c, i) for e, c, i in listed])

    def test_sim_params_is_a_snake_case_mapping_that_still_reads_the_column_names(self):
        params = self.dataset.sim_params
        self.assertIsInstance(params, Mapping)
        self.assertEqual(list(params), ["name", "dim_x", "dim_y", "dt", "dx", "frozen_num_steps", "pre_man_num_steps",
                                        "post_man_num_steps", "final_growth_num_steps", "num_sims", "num_morphogens"])
        self.assertEqual(dict(params), params.to_dict())
        self.assertEqual(params, params.to_dict())
        columns = {"DimX": "dim_x", "DimY": "dim_y", "Dt": "dt", "FrozenNumSteps": "frozen_num_steps",
                   "NumMorphogens": "num_morphogens", "Name": "name"}
        for column, key in columns.items():
            with self.subTest(column):
                self.assertEqual(params[column], params[key])
                self.assertEqual(params[key], getattr(params, key))
                self.assertIn(column, params)
        self.assertNotIn("Nothing", params)
        self.assertIsNone(params.get("Nothing"))
        with self.assertRaises(KeyError):
            params["Nothing"]

    def test_model_text_round_trip_and_counts_equal_the_model_form(self):
        model = vermalia.Model(self.dataset.model_text)
        self.assertEqual(str(model), self.dataset.model_text)
        self.assertEqual(model, self.dataset.model)
        self.assertEqual(f"{len(model.used_products)} ({len(model.products)})", self.info["Prod"])
        self.assertEqual(f"{len(model.used_links)} ({len(model.links)})", self.info["Links"])
        self.assertEqual(f"{model.used_complexity} ({model.complexity})", self.info["Complex"])
        self.assertEqual(model.products[0]["id"], 0)
        self.assertEqual(set(model.links[0]), {"regulator", "target", "dc", "hc", "and"})

    def test_with_parameter_changes_one_value_exactly_and_nothing_else(self):
        model = self.dataset.model
        product = model.products[-1]["id"]
        link = model.links[0]
        pair = (link["regulator"], link["target"])
        cases = {
            "product diffusion": (product, "dif", 1.0 / 3.0, "products", model.products.index(model.products[-1])),
            "product initial value": (0, "ini", 0.25, "products", 0),
            "link dissociation": (pair, "dc", 0.123456789, "links", 0),
            "link and": (pair, "and", not link["and"], "links", 0),
        }
        for name, (item, parameter, value, rows, row) in cases.items():
            with self.subTest(name):
                changed = model.with_parameter(item, parameter, value)
                expected = getattr(model, rows)
                expected[row] = dict(expected[row], **{parameter: value})
                self.assertEqual(getattr(changed, rows), expected)
                other = "links" if rows == "products" else "products"
                self.assertEqual(getattr(changed, other), getattr(model, other))
                self.assertNotEqual(changed, model)
                original = getattr(model, rows)[row][parameter]
                self.assertEqual(changed.with_parameter(item, parameter, original), model)
        self.assertEqual(model, self.dataset.model, "with_parameter leaves its model alone")

    def test_with_parameter_refuses_what_the_model_does_not_have(self):
        model = self.dataset.model
        link = model.links[0]
        cases = {
            "missing product": ((999, "dif", 1.0), KeyError),
            "missing link": (((999, 0), "dc", 1.0), KeyError),
            "unknown product parameter": ((0, "dc", 1.0), ValueError),
            "unknown link parameter": (((link["regulator"], link["target"]), "dif", 1.0), ValueError),
            "nan value": ((0, "dif", math.nan), ValueError),
            "infinite value": ((0, "lim", math.inf), ValueError),
            "text value": ((0, "dif", "1.0"), TypeError),
            "float product id": ((1.0, "dif", 1.0), TypeError),
            "name not a str": ((0, 3, 1.0), TypeError),
            "link of three": (((0, 1, 2), "dc", 1.0), TypeError),
        }
        for name, (arguments, error) in cases.items():
            with self.subTest(name), self.assertRaises(error):
                model.with_parameter(*arguments)

    def test_dataset_and_model_pickle_for_process_pools(self):
        again = pickle.loads(pickle.dumps(self.dataset))
        self.assertEqual(again.path, DATASET)
        self.assertEqual(again.model_text, self.dataset.model_text)
        model = self.dataset.model
        self.assertEqual(pickle.loads(pickle.dumps(model)), model)

    def test_path_like_and_bytes_paths_open_the_same_file(self):
        for name, path in {"pathlib": pathlib.Path(DATASET), "bytes": os.fsencode(DATASET),
                           "str": DATASET}.items():
            with self.subTest(name):
                dataset = vermalia.Dataset(path)
                self.assertEqual((dataset.path, dataset.model_text), (DATASET, self.dataset.model_text))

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
                "device, not a folder": (os.devnull, ValueError,
                                         f'"{os.devnull}" is not a dataset file: it is not a regular file.'),
                "not a database": (text_file, ValueError,
                                   f'The file "{text_file}" is not a dataset: '
                                   "it cannot be read as an SQLite database."),
            }
            for name, (path, error, message) in cases.items():
                with self.subTest(name), self.assertRaises(error) as raised:
                    vermalia.Dataset(pathlib.Path(path))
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
            "a bool is no index": (True, TypeError),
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


class MisuseTest(unittest.TestCase):
    """Every entry point raises TypeError or ValueError on a wrong argument or an object made without __init__."""

    def test_misuse_raises_and_never_crashes(self):
        dataset = vermalia.Dataset(SMALL)
        model = dataset.model
        cases = {
            "evaluate without a dataset": (lambda: vermalia.evaluate(None), TypeError),
            "evaluate on a path": (lambda: vermalia.evaluate(SMALL), TypeError),
            "evaluate on a dataset never opened": (lambda: vermalia.evaluate(uninitialised(vermalia.Dataset)), TypeError),
            "evaluate a model text": (lambda: vermalia.evaluate(dataset, model.__str__()), TypeError),
            "evaluate a model never parsed": (lambda: vermalia.evaluate(dataset, uninitialised(vermalia.Model)), TypeError),
            "threads as a float": (lambda: vermalia.evaluate(dataset, threads=2.0), TypeError),
            "threads as None": (lambda: vermalia.evaluate(dataset, threads=None), TypeError),
            "threads past the limit": (lambda: vermalia.evaluate(dataset, threads=65), ValueError),
            "negative threads": (lambda: vermalia.evaluate(dataset, threads=-1), ValueError),
            "fast as a string": (lambda: vermalia.evaluate(dataset, fast="no"), TypeError),
            "max_error nan": (lambda: vermalia.evaluate(dataset, max_error=math.nan), ValueError),
            "max_error numpy nan": (lambda: vermalia.evaluate(dataset, max_error=numpy.float64("nan")), ValueError),
            "max_error as a string": (lambda: vermalia.evaluate(dataset, max_error="10"), TypeError),
            "max_error as a bool": (lambda: vermalia.evaluate(dataset, max_error=True), TypeError),
            "validation as a string": (lambda: vermalia.evaluate(dataset, validation="no"), TypeError),
            "validation as None": (lambda: vermalia.evaluate(dataset, validation=None), TypeError),
            "run without a dataset": (lambda: vermalia.run(None, 0), TypeError),
            "run without an experiment": (lambda: vermalia.run(dataset, None), TypeError),
            "run a model text": (lambda: vermalia.run(dataset, 0, "(0 0 1 1 0*)"), TypeError),
            "run fast as None": (lambda: vermalia.run(dataset, 0, fast=None), TypeError),
            "dataset from None": (lambda: vermalia.Dataset(None), TypeError),
            "dataset from a number": (lambda: vermalia.Dataset(3), TypeError),
            "model from None": (lambda: vermalia.Model(None), TypeError),
            "model from bytes": (lambda: vermalia.Model(b"(0 0 1 1 0*)"), TypeError),
            "complexity of a model never parsed": (lambda: uninitialised(vermalia.Model).complexity, TypeError),
            "text of a model never parsed": (lambda: str(uninitialised(vermalia.Model)), TypeError),
            "pickle of a model never parsed": (lambda: pickle.dumps(uninitialised(vermalia.Model)), TypeError),
            "with_parameter of a model never parsed":
                (lambda: vermalia.Model.with_parameter(uninitialised(vermalia.Model), 0, "dif", 1.0), TypeError),
            "model compared with one never parsed": (lambda: model == uninitialised(vermalia.Model), TypeError),
            "model_text of a dataset never opened": (lambda: uninitialised(vermalia.Dataset).model_text, TypeError),
            "sim_params of a dataset never opened": (lambda: uninitialised(vermalia.Dataset).sim_params, TypeError),
            "repr of a dataset never opened": (lambda: repr(uninitialised(vermalia.Dataset)), TypeError),
            "pickle of a dataset never opened": (lambda: pickle.dumps(uninitialised(vermalia.Dataset)), TypeError),
            "keys of sim_params never read": (lambda: list(uninitialised(vermalia.SimParams)), TypeError),
            "error of an evaluation never made": (lambda: uninitialised(vermalia.Evaluation).error, TypeError),
            "to_numpy of an evaluation never made": (lambda: uninitialised(vermalia.Evaluation).to_numpy(), TypeError),
            "value of a term never made": (lambda: uninitialised(vermalia.Term)["distance"], TypeError),
            "phases of a run never made": (lambda: uninitialised(vermalia.Run).phases, TypeError),
            "fields of a phase never made": (lambda: uninitialised(vermalia.Phase).fields, TypeError),
            "results cannot be built by hand": (lambda: vermalia.Evaluation(), TypeError),
            "model state that is not one": (lambda: uninitialised(vermalia.Model).__setstate__(("x",)), ValueError),
            "evaluation state that is not one": (lambda: uninitialised(vermalia.Evaluation).__setstate__((1,)), ValueError),
            "phase state with flat fields":
                (lambda: uninitialised(vermalia.Phase).__setstate__(("Frozen", 1, 0, 0.0, "", numpy.zeros(4),
                                                                     numpy.zeros((2, 2), bool))), ValueError),
            "dataset state that is not one": (lambda: uninitialised(vermalia.Dataset).__setstate__((None,)), TypeError),
        }
        for name, (call, error) in cases.items():
            with self.subTest(name), self.assertRaises(error):
                call()

    def test_numpy_scalars_are_taken_where_python_numbers_are(self):
        dataset = vermalia.Dataset(SMALL)
        expected = vermalia.evaluate(dataset, threads=2, fast=True, max_error=50.0).error
        given = vermalia.evaluate(dataset, threads=numpy.int64(2), fast=numpy.bool_(True), max_error=numpy.float32(50))
        self.assertEqual(given.error, expected)
        self.assertEqual(vermalia.run(dataset, numpy.int32(1), fast=True).index, 1)

    def test_max_error_is_checked_as_the_command_line_checks_it(self):
        dataset = vermalia.Dataset(SMALL)
        for text in ("nan", "inf", "-1", "0.5"):
            with self.subTest(text):
                done = subprocess.run([CLI, "evaluate", SMALL, "--json", "--max-error", text],
                                      capture_output=True, text=True)
                if done.returncode != 0:
                    self.assertEqual(done.returncode, 2)
                    with self.assertRaises(ValueError):
                        vermalia.evaluate(dataset, max_error=float(text))
                else:
                    self.assertEqual(vermalia.evaluate(dataset, max_error=float(text)).error,
                                     json.loads(done.stdout)["error"])

    def test_first_runs_from_two_threads_both_finish(self):
        # In a fresh interpreter, so that both calls are the first to build
        # NumPy arrays; a hang shows as a thread still alive at the deadline.
        script = textwrap.dedent("""
            import sys, threading, time, vermalia
            dataset = vermalia.Dataset(sys.argv[1])
            start = threading.Barrier(2)
            finished = []
            def job():
                start.wait()
                finished.append(len(vermalia.run(dataset, 0, fast=True).phases))
            threads = [threading.Thread(target=job, daemon=True) for _ in range(2)]
            for thread in threads:
                thread.start()
            deadline = time.monotonic() + 60
            for thread in threads:
                thread.join(max(0.0, deadline - time.monotonic()))
            print(sorted(finished), flush=True)
            import os
            os._exit(0)
        """)
        done = subprocess.run([sys.executable, "-c", script, SMALL], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.stdout.strip(), "[4, 4]", done.stderr)


class EvaluateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dataset = vermalia.Dataset(DATASET)
        cls.serial = vermalia.evaluate(cls.dataset, threads=1)

    def test_evaluate_equals_the_command_lines_json(self):
        printed = json.loads(cli("evaluate", DATASET, "--threads", "3", "--json"))
        as_dict = self.serial.to_dict()
        self.assertEqual(set(as_dict), set(printed))
        self.assertEqual(without_seconds(as_dict), without_seconds(printed))
        self.assertGreater(len(self.serial.terms), 0)

    def test_to_dict_gives_each_key_one_python_type(self):
        # A number is a float even when it is whole (a settled term's penalty
        # of 0), a count an int, a verdict a bool.
        as_dict = self.serial.to_dict()
        self.assertEqual({key: type(value) for key, value in as_dict.items()},
                         {"error": float, "terms": list, "seconds": float, "mode": str, "threads": int})
        self.assertIn(0.0, [row["penalty"] for row in as_dict["terms"]])
        types = {"kind": str, "index": int, "name": str, "distance": float, "lastStep": float,
                 "penalty": float, "steps": int, "reproduced": bool, "baseline": float}
        for k, row in enumerate(as_dict["terms"]):
            with self.subTest(term=k):
                self.assertEqual({key: type(value) for key, value in row.items()},
                                 {key: types[key] for key in row})

    def test_attributes_dict_keys_and_arrays_read_the_same_terms(self):
        result = self.serial
        printed = result.to_dict()
        self.assertEqual((result.error, result.mode, result.threads, result.fast), (printed["error"], "exact", 1, False))
        self.assertEqual(result["error"], result.error)
        array = result.to_numpy()
        self.assertEqual(len(array), len(result.terms))
        for k, (term, row) in enumerate(zip(result["terms"], printed["terms"])):
            with self.subTest(term=k):
                for key, value in row.items():
                    self.assertEqual(term[key], value, key)
                self.assertEqual((term.kind, term.index, term.name, term.distance, term.last_step, term.penalty,
                                  term.steps, term.reproduced, term.baseline),
                                 (row["kind"], row["index"], row["name"], row["distance"], row["lastStep"],
                                  row["penalty"], row["steps"], row["reproduced"], row["baseline"]))
                self.assertEqual(term.value, term.distance + term.penalty)
                record = array[k]
                self.assertEqual((record["kind"], record["name"], record["value"], bool(record["reproduced"])),
                                 (term.kind, term.name, term.value, term.reproduced))
        self.assertEqual([t.name for t in result.reproduced], [t.name for t in result.terms if t.value <= 0.1])

    def test_to_pandas_gives_the_terms_frame(self):
        try:
            import pandas  # noqa: F401
        except ImportError:
            with self.assertRaises(ImportError):
                self.serial.to_pandas()
            self.skipTest("pandas is not installed")
        frame = self.serial.to_pandas()
        self.assertEqual(list(frame.columns), list(self.serial.to_numpy().dtype.names))
        self.assertEqual(list(frame["name"]), [t.name for t in self.serial.terms])
        self.assertEqual(float(frame["value"].sum()), sum(t.value for t in self.serial.terms))

    def test_results_pickle_and_come_back_from_a_process_pool(self):
        again = pickle.loads(pickle.dumps(self.serial))
        self.assertEqual(again.to_dict(), self.serial.to_dict())
        self.assertEqual([t.baseline for t in again.terms], [t.baseline for t in self.serial.terms])
        params = pickle.loads(pickle.dumps(self.dataset.sim_params))
        self.assertEqual(params, self.dataset.sim_params)
        with concurrent.futures.ProcessPoolExecutor(1, mp_context=multiprocessing.get_context("spawn")) as pool:
            remote = pool.submit(evaluate_in_worker, SMALL).result()
        local = vermalia.evaluate(vermalia.Dataset(SMALL), threads=1)
        self.assertEqual(without_seconds(remote.to_dict()), without_seconds(local.to_dict()))

    def test_fast_evaluate_equals_the_command_lines_fast_json(self):
        fast = vermalia.evaluate(self.dataset, threads=2, fast=True)
        printed = json.loads(cli("evaluate", DATASET, "--threads", "3", "--fast", "--json"))
        self.assertEqual(fast.mode, "fast")
        self.assertEqual(self.serial.mode, "exact")
        self.assertEqual(without_seconds(fast.to_dict()), without_seconds(printed))
        self.assertLessEqual(abs(fast.error - self.serial.error), 1e-9 * abs(self.serial.error))

    def test_validation_is_what_the_command_line_prints_with_validation(self):
        small = vermalia.Dataset(SMALL)
        result = vermalia.evaluate(small, threads=2, validation=True)
        printed = json.loads(cli("evaluate", SMALL, "--threads", "3", "--json", "--validation"))
        self.assertEqual(without_seconds(result.to_dict()), without_seconds(printed))
        validation = printed["validation"]
        self.assertEqual(validation["experiments"], 12)
        self.assertEqual(result["validation"], validation)
        self.assertEqual(result.validation_error, validation["error"])
        self.assertEqual(len(result.validation_reproduced), validation["reproduced"])
        self.assertEqual(len(result.validation_terms), validation["experiments"])
        for k, (term, row) in enumerate(zip(result.validation_terms, validation["terms"])):
            with self.subTest(term=k):
                self.assertEqual((term.kind, term.index, term.name, term.distance, term.last_step, term.penalty,
                                  term.steps, term.reproduced, term.baseline),
                                 (row["kind"], row["index"], row["name"], row["distance"], row["lastStep"],
                                  row["penalty"], row["steps"], row["reproduced"], row["baseline"]))
        self.assertEqual([t.name for t in result.validation_reproduced],
                         [t.name for t in result.validation_terms if t.value <= 0.1])
        again = pickle.loads(pickle.dumps(result))
        self.assertEqual(again.to_dict(), result.to_dict())
        self.assertEqual(again.validation_error, result.validation_error)
        # Without validation=True the result and its dict are the training ones alone.
        plain = vermalia.evaluate(small, threads=2)
        self.assertEqual((plain.validation_error, plain.validation_terms, plain.validation_reproduced), (None, [], []))
        with self.assertRaises(KeyError):
            plain["validation"]
        self.assertEqual(without_seconds(plain.to_dict()),
                         {key: value for key, value in without_seconds(printed).items() if key != "validation"})
        # A state pickled before evaluations held validation still loads.
        older = uninitialised(vermalia.Evaluation)
        older.__setstate__(plain.__getstate__()[:5])
        self.assertEqual(older.to_dict(), plain.to_dict())

    def test_thread_pool_evaluate_equals_serial(self):
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            results = list(pool.map(lambda _: vermalia.evaluate(self.dataset, threads=1), range(3)))
        for result in results:
            self.assertEqual(without_seconds(result.to_dict()), without_seconds(self.serial.to_dict()))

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
        self.assertEqual(outcome["result"].error, self.serial.error)

    def test_a_dataset_stays_usable_after_others_are_opened(self):
        # Opening a dataset refills the process-wide region types; records of
        # the datasets opened before must keep theirs.
        other = vermalia.Dataset(SMALL)
        vermalia.Dataset(DATASET)
        self.assertEqual(without_seconds(vermalia.evaluate(self.dataset, threads=2).to_dict()),
                         without_seconds(self.serial.to_dict()))
        printed = json.loads(cli("evaluate", other.path, "--json"))
        self.assertEqual(without_seconds(vermalia.evaluate(other, threads=2).to_dict()), without_seconds(printed))

    def test_given_model_is_evaluated_instead_of_individual_1s(self):
        given = vermalia.Model(self.dataset.model_text)
        self.assertEqual(vermalia.evaluate(self.dataset, given, threads=4).error, self.serial.error)

    def test_a_changed_parameter_evaluates_as_the_command_line_evaluates_its_text(self):
        product = self.dataset.model.products[-1]["id"]
        variant = self.dataset.model.with_parameter(product, "dif", 2.5)
        printed = json.loads(cli("evaluate", DATASET, "--model", str(variant), "--json"))
        self.assertEqual(vermalia.evaluate(self.dataset, variant).error, printed["error"])
        self.assertNotEqual(printed["error"], self.serial.error)


class RunTest(unittest.TestCase):
    def test_phase_ends_as_images_and_the_last_equals_the_end_worm_csv(self):
        dataset = vermalia.Dataset(DATASET)
        for fast in (False, True):
            with self.subTest(fast=fast):
                self.check_run(dataset, fast)

    def check_run(self, dataset, fast):
        result = vermalia.run(dataset, "Decapitation", fast=fast)
        self.assertEqual((result.experiment, result.index), ("Decapitation", 1))
        self.assertEqual(result.shape, (90, 32))
        self.assertEqual([phase.name for phase in result.phases], PHASES)
        self.assertEqual([phase.number for phase in result.phases], [1, 2, 3, 4])
        products = result.products
        for phase in result.phases:
            fields, alive = phase.fields, phase.alive
            self.assertEqual(fields.shape, (len(products), 90, 32))
            self.assertEqual((fields.dtype, alive.dtype, alive.shape), (numpy.float64, numpy.bool_, (90, 32)))
            # The array views the one buffer the engine filled.
            self.assertIsNotNone(fields.base)
            self.assertTrue(fields.flags["C_CONTIGUOUS"])
            # Cells outside the worm hold 0 in every product.
            self.assertFalse(fields[:, ~alive].any(), phase.name)
            self.assertTrue(numpy.ma.is_masked(phase.masked()) or alive.all())
            self.assertEqual(float(phase.masked().sum()), float(fields.sum()))
        decapitated = result.phases[2].alive.sum()
        self.assertLess(decapitated, result.phases[1].alive.sum())

        with tempfile.TemporaryDirectory() as folder:
            cli("run", DATASET, "--experiment", "Decapitation", "--out", folder, *(["--fast"] if fast else []))
            with open(os.path.join(folder, "end-worm.csv"), newline="", encoding="utf-8") as handle:
                rows = list(csv.reader(handle))
        self.assertEqual(rows[0], ["x", "y", "alive"] + [str(p) for p in products])
        last = result.phases[-1]
        for row in rows[1:]:
            x, y = int(row[0]), int(row[1])
            self.assertEqual(last.alive[y, x], row[2] == "1")
            numpy.testing.assert_array_equal(last.fields[:, y, x], [float(value) for value in row[3:]])
        for k, product in enumerate(products):
            numpy.testing.assert_array_equal(result.field(product), last.fields[k])
            numpy.testing.assert_array_equal(result.field(product, 0), result.phases[0].fields[k])

        # The earlier dict keys read the flat layout: one row per cell, cell = x + y * DimX.
        self.assertEqual((result["experiment"], result["shape"], result["products"]),
                         (result.experiment, result.shape, products))
        old = result["phases"][-1]
        self.assertEqual((old["phase"], old["steps"]), (last.name, last.steps))
        self.assertEqual(old["fields"].shape, (90 * 32, len(products)))
        numpy.testing.assert_array_equal(old["fields"][33], last.fields[:, 1, 1])
        numpy.testing.assert_array_equal(old["alive"], last.alive.reshape(-1))
        self.assertTrue(numpy.shares_memory(old["fields"], last.fields))

    def test_a_run_pickles_with_its_arrays(self):
        result = vermalia.run(vermalia.Dataset(SMALL), "Decapitation", fast=True)
        again = pickle.loads(pickle.dumps(result))
        self.assertEqual((again.experiment, again.index, again.products, again.shape),
                         (result.experiment, result.index, result.products, result.shape))
        for before, after in zip(result.phases, again.phases, strict=True):
            self.assertEqual((after.name, after.steps, after.change, after.status_line),
                             (before.name, before.steps, before.change, before.status_line))
            numpy.testing.assert_array_equal(after.fields, before.fields)
            numpy.testing.assert_array_equal(after.alive, before.alive)

    def test_run_refuses_what_it_does_not_have(self):
        result = vermalia.run(vermalia.Dataset(SMALL), 0, fast=True)
        with self.assertRaises(KeyError):
            result.field(999)
        with self.assertRaises(IndexError):
            result.field(0, len(result.phases))


class ApiTest(unittest.TestCase):
    """What help(), inspect.signature and the stubs show agree with the module."""

    STUBS = pathlib.Path(vermalia.__file__).with_name("__init__.pyi")

    @classmethod
    def setUpClass(cls):
        cls.stubs = ast.parse(cls.STUBS.read_text(encoding="utf-8"))

    def stub_signatures(self):
        """(owner, name) -> parameter names of every function in the stubs."""
        found = {}
        for node in self.stubs.body:
            if isinstance(node, ast.FunctionDef):
                found[(None, node.name)] = [a.arg for a in node.args.args]
            elif isinstance(node, ast.ClassDef):
                for item in node.body:
                    if isinstance(item, ast.FunctionDef) and not any(
                            isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list):
                        found[(node.name, item.name)] = [a.arg for a in item.args.args]
        return found

    def test_the_package_ships_its_stubs_and_py_typed(self):
        self.assertTrue(self.STUBS.with_name("py.typed").is_file())
        stubbed = {node.name for node in self.stubs.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
        self.assertEqual(stubbed, set(vermalia.__all__) - {"__version__"})

    def test_stub_parameters_equal_what_inspect_signature_shows(self):
        for (owner, name), parameters in self.stub_signatures().items():
            if name.startswith("__") and name != "__init__":
                continue
            with self.subTest(f"{owner}.{name}" if owner else name):
                target = getattr(vermalia, name) if owner is None else getattr(getattr(vermalia, owner), name)
                if name == "__init__":
                    target = getattr(vermalia, owner)
                    parameters = parameters[1:]
                shown = list(inspect.signature(target).parameters)
                self.assertEqual(shown, parameters)
                self.assertGreater(len(inspect.getdoc(target) or ""), 20)

    def test_stubs_name_every_public_attribute_of_every_class(self):
        for node in self.stubs.body:
            if isinstance(node, ast.ClassDef):
                with self.subTest(node.name):
                    stubbed = {item.name for item in node.body
                               if isinstance(item, ast.FunctionDef) and not item.name.startswith("_")}
                    runtime = {name for name in dir(getattr(vermalia, node.name)) if not name.startswith("_")}
                    self.assertEqual(stubbed, runtime)

    def test_classes_show_as_members_of_the_package(self):
        for name in vermalia.__all__:
            value = getattr(vermalia, name)
            if isinstance(value, type):
                with self.subTest(name):
                    self.assertEqual(value.__module__, "vermalia")
                    self.assertIn(name, vermalia.__dict__)


if __name__ == "__main__":
    unittest.main()
