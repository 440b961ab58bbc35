# The graph editor, the record forms and the score form.
vermalia_test(tst_morphographview SOURCES tst_morphographview.cpp SceneDrag.h LIBS vermalia_gui_morphology)
