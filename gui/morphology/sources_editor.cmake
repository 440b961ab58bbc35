# The graph editor with its scene items, the record form base, the morphology
# form with its image widget, and the score form.
list(APPEND GUI_MORPHOLOGY_SOURCES
  MGLever.cpp MGLever.h
  MGLink.cpp MGLink.h
  MGNode.cpp MGNode.h
  MorphoGraphView.cpp MorphoGraphView.h
  MorphologyForm.cpp MorphologyForm.h
  MorphologyImageWidget.cpp MorphologyImageWidget.h
  RecordForm.cpp RecordForm.h
  ScoreForm.cpp ScoreForm.h
)
list(APPEND GUI_MORPHOLOGY_PUBLIC_LIBS vermalia_db vermalia_records vermalia_resources Qt5::Sql)
