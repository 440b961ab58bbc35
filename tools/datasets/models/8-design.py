#!/usr/bin/env python3
"""Prints the hand-designed start model of model 8 as a one-line model text.

The stored population of model 8 (8.txt) is the history of a search started
from this text; docs/datasets.md describes the network and the search. Every
product has a short name here; the ids follow the order in which the products
are defined, after the fixed ones (0 to 3: head, trunk, tail, wound; 4: the
Octanol target; 5 and 6: the B-catenin and APC-1 RNAi targets).

Usage: python3 tools/datasets/models/8-design.py > START
"""

FIXED = {"H": 0, "Tr": 1, "Ta": 2, "W": 3, "Wnt": 4, "Bc": 5, "APC": 6}

# The design's tunable figures.
Q = dict(
    Gp=0.1,          # scale of the polarity gradient G (thresholds are multiples of it)
    gDecay=0.006,    # decay of G (about 18 rows at diffusion 2)
    Dg=2.0,          # diffusion of the long-range signals
    rA=0.05, kA=0.35, nA=4,     # pole latches: rate, self threshold, steepness
    rI=0.05,                    # rate of the uncut worm's tip detectors
    tsDeg=0.1, tsA=0.015, tsP=0.003,  # trunk signal and the tip thresholds
    eDeg=0.0107, eThA=0.015, eThP=0.01,  # pole presence signals (about 14 rows)
    wntDeg=0.024, wntTh=0.02,   # the posterior signal made by the P pole
    Rw=0.05, rDeg=0.001, Rth=1e-6,  # regeneration signal from the wounds
    steps=tuple(0.03 * 1.3 ** i for i in range(-6, 14)), nS=30, dS=0.08,  # rise detector
    tmRate=0.01,                # delay before a wound defaults to an anterior pole
    mtDeg=0.05,                 # the copy of G that the memory samples
    # Fronts, each (rate, diffusion): a bistable switch with threshold fTh whose
    # front speed goes with the square root of rate x diffusion; X and Y fast,
    # Z1 and Z2 slow.
    vX=(0.48, 1.9), vZ1=(0.059, 0.24), vZ2=(0.28, 1.12), fTh=0.25,
    qDeg=0.01, qTh=1e-6,        # "a posterior pole exists" signal and its threshold
    zTh=0.5, yTh=0.5,           # where a front counts as arrived
)


class Network:
    def __init__(self):
        self.ids = dict(FIXED)
        self.products = {}
        self.links = []

    def product(self, name, ini=0, lim=1, deg=1, dif=0):
        if name not in self.ids:
            self.ids[name] = max(self.ids.values()) + 1
        self.products[name] = (self.ids[name], ini, lim, deg, dif)

    def act(self, regulator, target, dc, n=4, both=False):
        self.links.append((regulator, target, dc, abs(n), both))

    def rep(self, regulator, target, dc, n=4, both=False):
        self.links.append((regulator, target, dc, -abs(n), both))

    def text(self):
        products = "|".join(f"{i} {ini:g} {lim:g} {deg:g} {dif:g}"
                            for (i, ini, lim, deg, dif) in sorted(self.products.values()))
        links = "|".join(f"{self.ids[r]} {self.ids[t]} {dc:g} {hc:g} {int(both)}"
                         for (r, t, dc, hc, both) in self.links)
        return f"({products}*{links})"


def design():
    m = Network()
    Gp, Rth = Q["Gp"], Q["Rth"]
    # Head, trunk and tail: the uncut worm's latch or, once wounded, the readout.
    for out, latch, readout, ini in (("H", "Hl", "Hg", -1), ("Tr", "Trl", "Trg", -2), ("Ta", "Tal", "Tag", -3)):
        m.product(out, ini)
        m.act(latch, out, 0.5)
        m.act(readout, out, 0.5)
    m.product("W", 0, 0, 0)  # the wound mark stays where the cut left it
    m.product("APC", 1, 0.1, 0.1)
    # B-catenin: the posterior signal in the posterior end, the uncut tail, or no APC.
    m.product("Bc", -3)
    m.act("Wb", "Bc", 0.5); m.act("Tal", "Bc", 0.5); m.rep("APC", "Bc", 0.3)
    m.product("Wnt", 0, Q["wntDeg"], Q["wntDeg"], Q["Dg"])
    m.act("P", "Wnt", 0.5)
    # The polarity gradient: made at the A pole, decaying, so it falls from head to tail.
    m.product("G", 0, Gp * Q["gDecay"] * 20, Q["gDecay"], Q["Dg"])
    m.act("A", "G", 0.5, 4)
    # Regeneration: a slow signal from every wound through the whole piece.
    m.product("R", 0, Q["Rw"] * Q["rDeg"], Q["rDeg"], Q["Dg"])
    m.act("W", "R", 0.5, 4)
    # The uncut worm's regions hold themselves; a tail without B-catenin
    # becomes head (N: neither trunk nor tail).
    m.product("Hl", -1); m.act("Hl", "Hl", 0.5); m.act("N", "Hl", 0.5); m.rep("R", "Hl", Rth, 4, True)
    m.product("Trl", -2); m.act("Trl", "Trl", 0.5); m.rep("R", "Trl", Rth, 4, True)
    m.product("Tal", -3); m.act("Tal", "Tal", 0.5); m.act("Bc", "Tal", 0.5, 4, True); m.rep("R", "Tal", Rth, 4, True)
    m.product("N"); m.rep("Trl", "N", 0.5, 4); m.rep("Tal", "N", 0.5, 4, True)
    # Fronts. Qp says that a posterior pole exists since the wound; once it
    # reaches the A pole, the pole launches the slow front Z1 (Ln), and once Z1
    # stands at the pole the fast front X and the slow front Z2 (Ln2).
    m.product("Qp", 0, Q["qDeg"], Q["qDeg"], Q["Dg"]); m.act("P", "Qp", 0.5, 8); m.act("R", "Qp", Rth, 4, True)
    m.product("Ln"); m.act("A", "Ln", 0.5, 8); m.act("Qp", "Ln", Q["qTh"], 4, True); m.act("R", "Ln", Rth, 4, True)
    m.product("Ln2"); m.act("Ln", "Ln2", 0.5, 8); m.act("Z1", "Ln2", Q["zTh"], 8, True)
    # Where X reaches the P pole, the fast front Y starts back (Ys). Z1 and Z2
    # stop where Y has arrived, so a cell at fraction x of the piece from the A
    # pole meets Z before Y when x < 2u / (u + v) (u: speed of Z, v: of X and Y),
    # whatever the length of the piece and whenever the poles formed.
    for front, seed in (("X", "Ln2"), ("Z1", "Ln"), ("Z2", "Ln2"), ("Y", "Ys")):
        rate, dif = Q["vX"] if front in ("X", "Y") else Q["v" + front]
        m.product(front, 0, rate, rate, dif)
        m.act(front, front, Q["fTh"], 8); m.act(seed, front, 0.5, 4); m.act("R", front, Rth, 4, True)
        if front in ("Z1", "Z2"):
            m.rep("Y", front, Q["yTh"], 8, True)
    m.product("Ys"); m.act("P", "Ys", 0.5, 8); m.act("X", "Ys", 0.5, 4, True)
    # Latches of what came before Y: Hd (Z1 did: the anterior end), Td (Z2 did:
    # the anterior end or the trunk).
    for latch, front in (("Hd", "Z1"), ("Td", "Z2")):
        arrived = latch + "i"
        m.product(arrived); m.act(front, arrived, Q["zTh"], 8); m.rep("Y", arrived, Q["yTh"], 8, True)
        m.product(latch, 0, 0.2, 0.2); m.act(latch, latch, 0.5, 4); m.act(arrived, latch, 0.5, 4)
    # End regions: the anterior one (Hd), the posterior one (Y arrived, Td not).
    m.product("Pe"); m.act("Y", "Pe", Q["yTh"], 8); m.rep("Td", "Pe", 0.5, 4, True)
    m.product("E"); m.act("Hd", "E", 0.5, 4); m.act("Pe", "E", 0.5, 4); m.act("R", "E", Rth, 4, True)
    # An end region is a head without B-catenin and a tail with it.
    m.product("Hg"); m.act("E", "Hg", 0.5, 4); m.rep("Bc", "Hg", 0.5, 4, True); m.act("R", "Hg", Rth, 4, True)
    m.product("Trg"); m.rep("E", "Trg", 0.5, 4); m.act("R", "Trg", Rth, 4, True)
    m.product("Tag"); m.act("E", "Tag", 0.5, 4); m.act("Bc", "Tag", 0.5, 4, True); m.act("R", "Tag", Rth, 4, True)
    m.product("Wb"); m.act("Wnt", "Wb", Q["wntTh"], 4); m.rep("Td", "Wb", 0.5, 4, True); m.act("R", "Wb", Rth, 4, True)
    # The uncut worm's poles: the head and tail cells farthest from the trunk.
    m.product("Ts", -2, Q["tsDeg"], Q["tsDeg"], Q["Dg"]); m.act("Tr", "Ts", 0.5)
    m.product("Ai", 0, Q["rI"], Q["rI"]); m.act("H", "Ai", 0.5); m.rep("Ts", "Ai", Q["tsA"], 4, True)
    m.rep("R", "Ai", Rth, 4, True)
    m.product("Pi", 0, Q["rI"], Q["rI"]); m.act("Ta", "Pi", 0.5); m.rep("Ts", "Pi", Q["tsP"], 4, True)
    m.rep("R", "Pi", Rth, 4, True)
    # Short-range signals of each pole: a wound near a pole makes no second one.
    m.product("EA", 0, Q["eDeg"], Q["eDeg"], Q["Dg"]); m.act("A", "EA", 0.7, 8)
    m.product("EP", 0, Q["eDeg"], Q["eDeg"], Q["Dg"]); m.act("P", "EP", 0.7, 8)
    # A copy of G that follows it until the wound and then fades, for the memory below.
    m.product("Mt", 0, 100 * Q["mtDeg"], Q["mtDeg"]); m.act("G", "Mt", 100, 1); m.rep("R", "Mt", Rth, 4, True)
    # The poles hold themselves once made.
    for pole, tip in (("A", "Ai"), ("P", "Pi")):
        m.product(pole, 0, Q["rA"], Q["rA"])
        m.act(pole, pole, Q["kA"], Q["nA"]); m.act(tip, pole, 0.7, 8)
    # A wound that did not become a P pole becomes an A pole after a delay.
    m.product("Tm", 0, Q["tmRate"], Q["tmRate"]); m.act("W", "Tm", 0.5)
    m.product("Ad"); m.act("W", "Ad", 0.5); m.act("Tm", "Ad", 0.5, 4, True)
    m.rep("EA", "Ad", Q["eThA"], 4, True); m.rep("P", "Ad", 0.2, 8, True)
    m.act("Ad", "A", 0.3, 8)
    # The rise detector: a wound where G rose after the cut faces the missing
    # posterior and makes a P pole. Per step of a ladder of G values, a latch
    # (Lm) samples at the wound whether the copy was above the step (the memory
    # of G before the cut), and a detector (Dp) fires where G is now above the
    # step and the memory was not.
    for j, k in enumerate(Q["steps"]):
        memory, step = f"Lm{j}", f"Dp{j}"
        m.product(memory)
        m.act(memory, memory, 0.5, 4); m.act("Mt", memory, k * Gp / (1 + Q["dS"]), Q["nS"])
        m.act("R", memory, Rth, 4, True)
        m.product(step)
        m.act("G", step, k * Gp * (1 + Q["dS"]), Q["nS"], True); m.rep(memory, step, 0.5, 4, True)
        m.act("W", step, 0.5, 4, True); m.rep("EP", step, Q["eThP"], 4, True); m.rep("A", step, 0.2, 8, True)
        m.act(step, "P", 0.3, 8)
    return m


if __name__ == "__main__":
    print(design().text())
