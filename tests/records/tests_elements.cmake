vermalia_test(tst_dbelementdata SOURCES tst_dbelementdata.cpp
  LIBS vermalia_records vermalia_schema Qt5::Sql)
