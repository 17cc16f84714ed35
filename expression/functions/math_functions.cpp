// (being written)
#include "expression/functions/builtin_function.h"

void RegisterMathFunctions(TFunctionList& /*Functions*/) {}
