# The graph editor, the record forms and the score form.
vermalia_test(tst_morphographview SOURCES tst_morphographview.cpp SceneDrag.h LIBS vermalia_gui_morphology)
vermalia_test(tst_morphologyform SOURCES tst_morphologyform.cpp SceneDrag.h LIBS vermalia_gui_morphology)
vermalia_test(tst_scoreform SOURCES tst_scoreform.cpp SceneDrag.h LIBS vermalia_gui_morphology)
