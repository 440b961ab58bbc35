# Morphology graphs, organs, types and the default morphology.
vermalia_test(tst_morphologygraph SOURCES tst_morphologygraph.cpp LIBS vermalia_records)
vermalia_test(tst_morphologystore SOURCES tst_morphologystore.cpp LIBS vermalia_records)
vermalia_test(tst_typecatalogue SOURCES tst_typecatalogue.cpp LIBS vermalia_records)
