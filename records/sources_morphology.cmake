# Morphology graphs, organs, the type records and their catalogue.
list(APPEND RECORDS_SOURCES
  ElementType.cpp ElementType.h
  Morphology.cpp Morphology.h
  MorphologyImage.cpp MorphologyImage.h
  Organ.cpp Organ.h
  Region.cpp Region.h
  RegionParam.cpp RegionParam.h
  RegionsLink.cpp RegionsLink.h
  TypeCatalogue.cpp TypeCatalogue.h)
