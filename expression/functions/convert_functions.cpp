// (being written)
#include "expression/functions/builtin_function.h"

void RegisterConvertFunctions(TFunctionList& /*Functions*/) {}
