// (being written)
#include "expression/functions/builtin_function.h"

void RegisterDateTimeFunctions(TFunctionList& /*Functions*/) {}
