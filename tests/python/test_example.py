"""The example of docs/python.md: the page shows the file, and the lines it prints come from running it."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["VERMALIA_SOURCE_DIR"]
PAGE = os.path.join(SOURCE, "docs", "python.md")
EXAMPLE = os.path.join(SOURCE, "docs", "python-example.py")


def fenced(page, language):
    """The first fenced block of that language on the page."""
    found = re.search(rf"^```{language}\n(.*?)^```$", page, re.MULTILINE | re.DOTALL)
    if not found:
        raise AssertionError(f"docs/python.md has no ```{language} block")
    return found.group(1)


class ExampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PAGE, encoding="utf-8") as handle:
            cls.page = handle.read()
        with open(EXAMPLE, encoding="utf-8") as handle:
            cls.example = handle.read()

    def test_the_page_shows_the_example_file(self):
        self.assertEqual(fenced(self.page, "python"), self.example)

    def test_the_printed_lines_on_the_page_are_those_the_example_prints(self):
        shown = fenced(self.page, "text").splitlines()
        with tempfile.TemporaryDirectory() as folder:  # where a plot would be written
            done = subprocess.run([sys.executable, EXAMPLE, os.path.join(SOURCE, "datasets", "3D.dat")],
                                  cwd=folder, capture_output=True, text=True, timeout=240)
        self.assertEqual(done.returncode, 0, done.stderr)
        printed = done.stdout.splitlines()
        # "..." stands for any lines; every other shown line is printed, in order,
        # the lines between two "..." one after the other.
        segments, current = [], []
        for line in shown:
            if line == "...":
                segments.append(current)
                current = []
            else:
                current.append(line)
        segments.append(current)
        self.assertGreater(sum(len(segment) for segment in segments), 10)
        position = 0
        for k, segment in enumerate(segments):
            if not segment:
                continue
            if k == 0:
                self.assertEqual(printed[:len(segment)], segment)
                position = len(segment)
                continue
            starts = [i for i in range(position, len(printed) - len(segment) + 1)
                      if printed[i:i + len(segment)] == segment]
            self.assertTrue(starts, "the page shows lines the example does not print:\n" + "\n".join(segment)
                            + "\n--- printed:\n" + done.stdout)
            position = starts[0] + len(segment)


if __name__ == "__main__":
    unittest.main()
