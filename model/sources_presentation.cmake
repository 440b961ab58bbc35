# Widget-free presentation helpers: the product colour tables, the MathML
# formula text, the Graphviz dot text of a model and its layout by `dot`.
list(APPEND MODEL_EXTRA_SOURCES
  DotLayout.cpp DotLayout.h
  ModelDot.cpp ModelDot.h
  ModelMathML.cpp ModelMathML.h
  ProductColours.cpp ProductColours.h)
