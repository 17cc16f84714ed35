// (being written)
#include "expression/functions/builtin_function.h"

void RegisterFileFunctions(TFunctionList& /*Functions*/) {}
