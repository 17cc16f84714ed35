// (being written)
#include "expression/functions/builtin_function.h"

void RegisterTextFunctions(TFunctionList& /*Functions*/) {}
