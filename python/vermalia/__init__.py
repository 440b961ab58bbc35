"""The Vermalia engine for Python: datasets, network models, the evaluator and experiment runs.

    >>> import vermalia
    >>> dataset = vermalia.Dataset("datasets/3A.dat")
    >>> result = vermalia.evaluate(dataset)
    >>> result.error, [term.name for term in result.reproduced]

Everything is implemented by the extension vermalia._vermalia; this package
re-exports it and carries its type stubs.
"""

from collections.abc import Mapping as _Mapping

from vermalia._vermalia import (
    Dataset,
    Evaluation,
    Model,
    Phase,
    Run,
    SimParams,
    Term,
    __version__,
    evaluate,
    run,
)

_Mapping.register(SimParams)

__all__ = [
    "Dataset",
    "Evaluation",
    "Model",
    "Phase",
    "Run",
    "SimParams",
    "Term",
    "__version__",
    "evaluate",
    "run",
]
