"""Sweep the diffusion rate of one product of model 3D and plot the error."""
import os
import sys

import numpy

import vermalia

path = sys.argv[1] if len(sys.argv) > 1 else os.path.join("datasets", "3D.dat")
dataset = vermalia.Dataset(path)
params = dataset.sim_params
print(f"{dataset.search_name}: {len(dataset.experiments)} experiments, "
      f"grid {params.dim_y} x {params.dim_x}, {params.num_morphogens} morphogens")

# The error of Individual 1's model, term by term.
result = vermalia.evaluate(dataset)            # threads=0: every core, the same error
print(f"error {result.error:.6f}, {len(result.reproduced)} of {len(result.terms)} terms reproduced")
for term in result.terms:
    print(f"  {term.kind:10s} {term.name:44s} {term.value:.4f} {'yes' if term.reproduced else 'no'}")
terms = result.to_numpy()                      # or result.to_pandas() with pandas
print("farthest:", terms["name"][terms["value"].argmax()])

# Vary the diffusion rate ("dif") of product 7 and evaluate each variant.
product = 7
rates = numpy.linspace(0.5, 4.0, 8)
errors = numpy.array([vermalia.evaluate(dataset, dataset.model.with_parameter(product, "dif", rate)).error
                      for rate in rates])
for rate, error in zip(rates, errors):
    print(f"dif({product}) = {rate:.2f}: error {error:.6f}")
print(f"best rate: {rates[errors.argmin()]:.2f}")

# One experiment phase by phase: fields are (products, DimY, DimX), 0 outside the worm.
run = vermalia.run(dataset, "Decapitation")
for phase in run.phases:
    head = phase.fields[run.products.index(0)]
    print(f"{phase.name:12s} living cells {int(phase.alive.sum()):5d}  head signal max {head.max():.3f}")

try:                                           # plotting is optional
    import matplotlib
    matplotlib.use("Agg")                      # no display needed
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot")
else:
    figure, axes = plt.subplots(figsize=(5, 3.5))
    axes.plot(rates, errors, marker="o")
    axes.set_xlabel(f"diffusion rate of product {product}")
    axes.set_ylabel("model error")
    figure.tight_layout()
    figure.savefig("sweep.png", dpi=120)
    print("wrote sweep.png")
