// eval: translate and evaluate one expression.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "expression/context.h"
#include "libutil/float_format.h"

namespace {

// The value of a --var: an integer when it reads as one, else a real when it reads as a
// number (with a point, whatever the locale), else a text.
std::unique_ptr<TExpression> VarValue(std::string_view Text) {
  int64_t Integer = 0;
  if (TryStrToInt64(Text, Integer)) return CreateIntExp(Integer);
  long double Real = 0;
  if (TryStrToFloat(Text, Real, TFormatSettings{})) {
    auto Exp = std::make_unique<TExpression>();
    Exp->SetDataType(etReal);
    Exp->PutReal(Real);
    return Exp;
  }
  return CreateStrExp(Text);
}

void ReportFormatError(const std::string& Caption, const std::string& Message) {
  std::fprintf(stderr, "pelmora-run: %s: %s\n", Caption.c_str(), Message.c_str());
}

}  // namespace

// eval TEXT [--var NAME=VALUE ...]: 0 with "<type>: <text>" printed, 1 when the text does not
// translate or its evaluation fails, 2 for wrong arguments.
int Eval(int argc, char* argv[]) {
  const char* Text = nullptr;
  std::vector<std::pair<std::string, std::string>> Vars;
  for (int I = 0; I < argc; ++I) {
    const std::string_view Argument = argv[I];
    if (Argument == "--var") {
      if (I + 1 >= argc) {
        std::fputs("pelmora-run: --var needs NAME=VALUE\n", stderr);
        return 2;
      }
      const std::string_view Pair = argv[++I];
      const std::size_t Equals = Pair.find('=');
      if (Equals == std::string_view::npos || Equals == 0) {
        std::fprintf(stderr, "pelmora-run: --var needs NAME=VALUE, not \"%s\"\n", argv[I]);
        return 2;
      }
      Vars.emplace_back(Pair.substr(0, Equals), Pair.substr(Equals + 1));
    } else if (Text == nullptr) {
      Text = argv[I];
    } else {
      std::fputs("pelmora-run: eval takes one expression (quote it)\n", stderr);
      return 2;
    }
  }
  if (Text == nullptr) {
    std::fputs("pelmora-run: eval needs an expression\n", stderr);
    PrintUsage(stderr);
    return 2;
  }
  SetExpFormatErrorHandler(ReportFormatError);
  CreatePubVarList();
  for (const auto& [Name, Value] : Vars)
    GetPubVarList()->SetVarExp(Name, VarValue(Value).release());
  const std::unique_ptr<TExpression> Root = TranslateExp(Text);
  if (GetTranslateStatus() != trOK) {
    std::fprintf(stderr, "pelmora-run: %s\n", GetExpErrorMsg().c_str());
    return 1;
  }
  if (Root == nullptr) return 0;  // the empty text has no value
  std::string Value;
  try {
    Root->Evaluate(NextSyncFlag(Root->GetSyncFlag()));
    Value = Root->GetIsNull() ? "null" : Root->GetString();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "pelmora-run: %s\n", Error.what());
    return 1;
  }
  std::printf("%s: %s\n", ExpDataTypeName(Root->GetDataType()), Value.c_str());
  if (std::fflush(stdout) != 0) return ReportError("standard output", SystemError("cannot write"));
  return 0;
}
