# Widget-free presentation helpers: the product colour tables, the MathML
# formula text and the Graphviz dot text of a model.
list(APPEND MODEL_EXTRA_SOURCES
  ModelDot.cpp ModelDot.h
  ModelMathML.cpp ModelMathML.h
  ProductColours.cpp ProductColours.h)
