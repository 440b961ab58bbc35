# The phase-by-phase simulation of one experiment, the batch simulation of a
# search and the model evaluator.
find_package(Threads REQUIRED)
list(APPEND SIM_SOURCES
  Simulator.cpp Simulator.h
  SearchSimulator.cpp SearchSimulator.h
  Evaluator.cpp Evaluator.h
  ExperimentPhases.cpp ExperimentPhases.h)
list(APPEND SIM_PUBLIC_LIBS vermalia_records Threads::Threads)
