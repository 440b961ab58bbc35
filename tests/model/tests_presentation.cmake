# Golden texts of the widget-free presentation helpers.
vermalia_test(tst_modelpresentation SOURCES tst_modelpresentation.cpp LIBS vermalia_model)
