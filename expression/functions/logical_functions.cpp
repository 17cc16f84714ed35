// (being written)
#include "expression/functions/builtin_function.h"

void RegisterLogicalFunctions(TFunctionList& /*Functions*/) {}
