# Manipulation trees, experiments with their treatments and results, and the
# search records.
list(APPEND RECORDS_SOURCES
  ActionAreaPoint.cpp ActionAreaPoint.h
  Manipulation.cpp Manipulation.h
  ManipulationAction.cpp ManipulationAction.h
  NamedElement.cpp NamedElement.h
  Drug.h RNAi.h Species.h
  Publication.cpp Publication.h
  Experiment.cpp Experiment.h
  ExperimentDrug.cpp ExperimentDrug.h
  ExperimentRNAi.cpp ExperimentRNAi.h
  ResultSet.cpp ResultSet.h
  ResultantMorphology.cpp ResultantMorphology.h
  SimParams.cpp SimParams.h
  SearchParams.cpp SearchParams.h
  Search.cpp Search.h
  SearchExperiment.cpp SearchExperiment.h
  Deme.cpp Deme.h
  Generation.cpp Generation.h
  GenerationIndividual.cpp GenerationIndividual.h
  Individual.cpp Individual.h)
