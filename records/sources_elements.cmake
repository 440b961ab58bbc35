# Persistence machinery shared by every record.
list(APPEND RECORDS_SOURCES
  DBElement.h
  DBElementData.h
  DBElementData.cpp)
