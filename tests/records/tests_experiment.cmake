# Manipulation trees, experiments and search records. Individuals hold a
# network model, so these tests also link the model library.
vermalia_test(tst_manipulation SOURCES tst_manipulation.cpp LIBS vermalia_records)
vermalia_test(tst_experiment SOURCES tst_experiment.cpp LIBS vermalia_records)
vermalia_test(tst_search SOURCES tst_search.cpp LIBS vermalia_records vermalia_model)
