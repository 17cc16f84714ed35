// The built-in functions, registered group by group in the order the language fixes.
#include "expression/context.h"
#include "expression/functions/builtin_function.h"

void RegisterBaseFunctions(TFunctionList& Functions) {
  RegisterMathFunctions(Functions);
  RegisterTextFunctions(Functions);
  RegisterConvertFunctions(Functions);
  RegisterDateTimeFunctions(Functions);
  RegisterLogicalFunctions(Functions);
  RegisterFileFunctions(Functions);
}
