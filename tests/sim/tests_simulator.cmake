# The simulator of one experiment, the batch simulation of a search and the
# evaluator.
vermalia_test(tst_simulator SOURCES tst_simulator.cpp SimulationFixture.h LIBS vermalia_sim)
vermalia_test(tst_evaluator SOURCES tst_evaluator.cpp SimulationFixture.h LIBS vermalia_sim)
vermalia_test(tst_experimentphases SOURCES tst_experimentphases.cpp LIBS vermalia_sim)
