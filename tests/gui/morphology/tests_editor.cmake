# The graph editor, the record forms and the score form.
vermalia_test(tst_morphographview SOURCES tst_morphographview.cpp SceneDrag.h LIBS vermalia_gui_morphology)
vermalia_test(tst_morphologyform SOURCES tst_morphologyform.cpp SceneDrag.h LIBS vermalia_gui_morphology)
vermalia_test(tst_recordform SOURCES tst_recordform.cpp SceneDrag.h LIBS vermalia_gui_morphology)
vermalia_test(tst_scoreform SOURCES tst_scoreform.cpp SceneDrag.h LIBS vermalia_gui_morphology)

# Shows the morphology form or the score form for the documentation pictures
# (docs/morphology-form.png, docs/score-form.png); run under a display and grab
# the screen, e.g. on Xvfb with `import -window root`. Not a test.
add_executable(morphology_screenshots EXCLUDE_FROM_ALL morphology_screenshots.cpp)
target_link_libraries(morphology_screenshots PRIVATE vermalia_warnings vermalia_gui_morphology)
