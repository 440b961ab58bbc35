# Grid to morphology, and the morphology distance.
list(APPEND SIM_SOURCES
  MorphologyDistance.cpp MorphologyDistance.h
  MorphologyExtraction.cpp)
list(APPEND SIM_PUBLIC_LIBS vermalia_records)
