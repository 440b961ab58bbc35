# Morphology translation: rasterising morphologies and applying manipulations.
list(APPEND SIM_SOURCES
  MorphologyTranslator.cpp MorphologyTranslator.h)
list(APPEND SIM_PUBLIC_LIBS vermalia_records vermalia_drawing Qt5::Gui Qt5::Widgets)
