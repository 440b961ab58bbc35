#!/usr/bin/env python3
"""Prints the hand-designed start model of model 8 as a one-line model text.

The stored population of model 8 (8.txt) is the history of a search started
from this text; docs/datasets.md describes the network and the search. Every
product has a short name here; the ids follow the order of first use, after
the fixed ones (0 to 3: head, trunk, tail, wound; 4: the Octanol target;
5 and 6: the B-catenin and APC-1 RNAi targets).

Usage: python3 tools/datasets/models/8-design.py > START
"""

FIXED = {"H": 0, "Tr": 1, "Ta": 2, "W": 3, "Wnt": 4, "Bc": 5, "APC": 6}

# The design's tunable figures (concentrations of the gradient G in units of Gp).
Q = dict(
    Gp=0.5,          # gradient value at the anterior pole
    sG=1e-5,         # pole source as a fraction of the neutral self term
    gDecay=0.006,    # net decay of G in an uncut worm (about 18 rows)
    Dg=2.0,          # diffusion of every diffusing signal
    rA=0.05, kA=0.35, nA=4,     # pole latches: rate, self threshold, steepness
    rI=0.05,                    # rate of the uncut worm's tip detectors
    tsDeg=0.1, tsA=0.015, tsP=0.0045,  # trunk signal and the tip thresholds
    eDeg=0.0107, eThA=0.015, eThP=0.025,  # pole presence signals (about 14 rows)
    wntDeg=0.024, wntTh=0.02,   # the posterior signal made by the P pole
    thH=0.68, thT=0.31, thMid=0.5, nG=10,  # region borders read from G
    fzRate=0.002, fzMax=0.01, fzN=20, fzOn=0.5, fzOff=0.56,  # freeze clock
    mDeg=0.05,                  # memory of G
    Rw=0.05, rDeg=0.001, Rth=1e-6,  # regeneration signal from the wounds
    steps=tuple(0.03 * 1.3 ** i for i in range(14)), nS=30, dS=0.08,  # rise detector
    tmRate=0.01, tmK=0.01,      # delay before a wound defaults to a head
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
    Gp, nG, Rth = Q["Gp"], Q["nG"], Q["Rth"]
    # Head, trunk and tail: the uncut worm's latch or, once wounded, the readout.
    for out, latch, readout, ini in (("H", "Hl", "Hg", -1), ("Tr", "Trl", "Trg", -2), ("Ta", "Tal", "Tag", -3)):
        m.product(out, ini)
        m.act(latch, out, 0.5)
        m.act(readout, out, 0.5)
    m.product("W", 0, 0, 0)  # the wound mark stays where the cut left it
    m.product("APC", 1, 0.1, 0.1)
    # B-catenin: posterior signal in the posterior half, the uncut tail, no APC, or held.
    m.product("Bc", -3)
    m.act("Wb", "Bc", 0.5); m.act("Tal", "Bc", 0.5); m.rep("APC", "Bc", 0.3); m.act("Bh", "Bc", 0.5)
    m.product("Wnt", 0, Q["wntDeg"], Q["wntDeg"], Q["Dg"])
    m.act("P", "Wnt", 0.5)
    # The gradient: source at the A pole, sink at the P pole; a copy of itself
    # cancels its decay once the worm is wounded, so it runs linearly from pole
    # to pole whatever the length of the piece.
    K = Gp / Q["sG"]
    m.product("G", 0, K, 1, Q["Dg"])
    m.act("G", "G", K / (1 - Q["gDecay"]), 1); m.act("Gn", "G", K, 1)
    m.act("A", "G", 1 / Q["sG"] - 1, 1); m.rep("P", "G", 0.01, 4, True)
    m.product("Gn", 0, 1e5, 10); m.act("G", "Gn", 1e4, 1); m.act("R", "Gn", Rth, 4, True)
    # Regeneration: a slow signal from every wound through the whole piece.
    m.product("R", 0, Q["Rw"] * Q["rDeg"], Q["rDeg"], Q["Dg"])
    m.act("W", "R", 0.5, 4)
    # The uncut worm's regions hold themselves; a tail without B-catenin
    # becomes head (N: neither trunk nor tail).
    m.product("Hl", -1); m.act("Hl", "Hl", 0.5); m.act("N", "Hl", 0.5); m.rep("R", "Hl", Rth, 4, True)
    m.product("Trl", -2); m.act("Trl", "Trl", 0.5); m.rep("R", "Trl", Rth, 4, True)
    m.product("Tal", -3); m.act("Tal", "Tal", 0.5); m.act("Bc", "Tal", 0.5, 4, True); m.rep("R", "Tal", Rth, 4, True)
    m.product("N"); m.rep("Trl", "N", 0.5, 4); m.rep("Tal", "N", 0.5, 4, True)
    # End regions are read from G until a clock started by the wound runs out;
    # from then on every cell keeps what it has (sample, then hold).
    m.product("Fz", 0, Q["fzRate"] * Q["fzMax"], Q["fzRate"]); m.act("R", "Fz", Rth, 4)
    release = (Q["fzMax"] * Q["fzOff"], Q["fzN"])
    hold = (Q["fzMax"] * Q["fzOn"], Q["fzN"])
    m.product("Eg"); m.act("G", "Eg", Q["thH"] * Gp, nG); m.rep("G", "Eg", Q["thT"] * Gp, nG)
    m.rep("Fz", "Eg", *release, True); m.act("R", "Eg", Rth, 4, True)
    m.product("E"); m.act("Eg", "E", 0.5, 4); m.act("Eh2", "E", 0.5, 4); m.act("R", "E", Rth, 4, True)
    m.product("Bh"); m.act("Bc", "Bh", 0.5, 4); m.act("Fz", "Bh", *hold, True)
    m.product("Eh2"); m.act("E", "Eh2", 0.5, 4); m.act("Fz", "Eh2", *hold, True)
    # An end region is a head without B-catenin and a tail with it.
    m.product("Hg"); m.act("E", "Hg", 0.5, 4); m.rep("Bc", "Hg", 0.5, 4, True); m.act("R", "Hg", Rth, 4, True)
    m.product("Trg"); m.rep("E", "Trg", 0.5, 4); m.act("R", "Trg", Rth, 4, True)
    m.product("Tag"); m.act("E", "Tag", 0.5, 4); m.act("Bc", "Tag", 0.5, 4, True); m.act("R", "Tag", Rth, 4, True)
    m.product("Wb"); m.act("Wnt", "Wb", Q["wntTh"], 4); m.rep("G", "Wb", Q["thMid"] * Gp, nG, True)
    m.act("R", "Wb", Rth, 4, True); m.rep("Fz", "Wb", *release, True)
    # The uncut worm's poles: the head and tail cells farthest from the trunk.
    m.product("Ts", -2, Q["tsDeg"], Q["tsDeg"], Q["Dg"]); m.act("Tr", "Ts", 0.5)
    m.product("Ai", 0, Q["rI"], Q["rI"]); m.act("H", "Ai", 0.5); m.rep("Ts", "Ai", Q["tsA"], 4, True)
    m.rep("R", "Ai", Rth, 4, True)
    m.product("Pi", 0, Q["rI"], Q["rI"]); m.act("Ta", "Pi", 0.5); m.rep("Ts", "Pi", Q["tsP"], 4, True)
    m.rep("R", "Pi", Rth, 4, True)
    # Short-range signals of each pole: a wound near a pole makes no second one.
    m.product("EA", 0, Q["eDeg"], Q["eDeg"], Q["Dg"]); m.act("A", "EA", 0.7, 8)
    m.product("EP", 0, Q["eDeg"], Q["eDeg"], Q["Dg"]); m.act("P", "EP", 0.7, 8)
    # Memory of G: follows it in the uncut worm, keeps its value once wounded.
    KM = 1e3
    m.product("M", 0, Q["mDeg"] * KM, Q["mDeg"])
    m.act("Mt", "M", KM, 1); m.act("Mn", "M", KM, 1)
    m.product("Mt", 0, 100, 1); m.act("G", "Mt", 100, 1); m.rep("R", "Mt", Rth, 4, True)
    m.product("Mn", 0, 1e4, 1); m.act("M", "Mn", 1e4, 1); m.act("R", "Mn", Rth, 4, True)
    # The poles hold themselves once made.
    for pole, tip in (("A", "Ai"), ("P", "Pi")):
        m.product(pole, 0, Q["rA"], Q["rA"])
        m.act(pole, pole, Q["kA"], Q["nA"]); m.act(tip, pole, 0.7, 8)
    # A wound where G rose above its memory faces the missing posterior and
    # makes a P pole; a wound that did not, after a delay, makes an A pole.
    m.product("Tm", 0, Q["tmRate"], Q["tmRate"]); m.act("W", "Tm", 0.5); m.act("M", "Tm", Q["tmK"] * Gp, 1, True)
    m.product("Ad"); m.act("W", "Ad", 0.5); m.act("Tm", "Ad", 0.5, 4, True)
    m.rep("EA", "Ad", Q["eThA"], 4, True); m.rep("P", "Ad", 0.2, 8, True)
    m.act("Ad", "A", 0.3, 8)
    # The rise detector: one step of a ladder of G values per product.
    for j, k in enumerate(Q["steps"]):
        step = f"Dp{j}"
        m.product(step)
        m.act("G", step, k * Gp * (1 + Q["dS"]), Q["nS"], True)
        m.rep("M", step, k * Gp / (1 + Q["dS"]), Q["nS"], True)
        m.act("W", step, 0.5, 4, True); m.rep("EP", step, Q["eThP"], 4, True); m.rep("A", step, 0.2, 8, True)
        m.act(step, "P", 0.3, 8)
    return m


if __name__ == "__main__":
    print(design().text())
