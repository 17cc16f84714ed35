// The expression library's own texts in English, Simplified Chinese and Traditional Chinese:
// the translator's result messages and the run-time errors of the expression language.
// XFSetLanguage of the engine switches them with the user-interface language.
#pragma once

#include <array>

#include "expression/text_message.h"

// Languages in the order of the catalogue: English, Simplified Chinese, Traditional Chinese.
struct TXFLibTexts {
  static TTextCatalog& Catalog();
};

template <TMsgArg... Kinds>
using TXFLibMessage = TTextMessage<TXFLibTexts, Kinds...>;

void XFSetXFLibEnglish();
void XFSetXFLibChineseSimp();
void XFSetXFLibChineseTrad();

// The translator's result messages, by result code.
inline constexpr TXFLibMessage<> SExpTransResult_Compile{"SExpTransResult_Compile"};
inline constexpr TXFLibMessage<> SExpTransResult_VariantNoDefine{"SExpTransResult_VariantNoDefine"};
inline constexpr TXFLibMessage<> SExpTransResult_ErrFunName{"SExpTransResult_ErrFunName"};
inline constexpr TXFLibMessage<> SExpTransResult_QuoteNoMatch{"SExpTransResult_QuoteNoMatch"};
inline constexpr TXFLibMessage<> SExpTransResult_BracketNoMatch{"SExpTransResult_BracketNoMatch"};
inline constexpr TXFLibMessage<> SExpTransResult_ErrOperand{"SExpTransResult_ErrOperand"};
inline constexpr TXFLibMessage<> SExpTransResult_ErrOper{"SExpTransResult_ErrOper"};
inline constexpr TXFLibMessage<> SExpTransResult_ErrParam{"SExpTransResult_ErrParam"};
inline constexpr TXFLibMessage<> SExpTransResult_TypeNoMatch{"SExpTransResult_TypeNoMatch"};
inline constexpr TXFLibMessage<> SExpTransResult_NeedOper{"SExpTransResult_NeedOper"};
inline constexpr TXFLibMessage<> SExpTransResult_NeedBracket{"SExpTransResult_NeedBracket"};
inline constexpr TXFLibMessage<> SExpTransResult_ParamNoEnougth{"SExpTransResult_ParamNoEnougth"};
// Case and Decode without a matching branch or default.
inline constexpr TXFLibMessage<> SExpTransResult_HaveNoMatchValue{
    "SExpTransResult_HaveNoMatchValue"};
// Literals beyond what their type holds, and texts nested or chained beyond the translator's
// limits (its MaxNesting and MaxTreeDepth).
inline constexpr TXFLibMessage<> SExpTransResult_IntTooLarge{"SExpTransResult_IntTooLarge"};
inline constexpr TXFLibMessage<> SExpTransResult_RealTooLarge{"SExpTransResult_RealTooLarge"};
inline constexpr TXFLibMessage<> SExpTransResult_CharCodeTooLarge{
    "SExpTransResult_CharCodeTooLarge"};
inline constexpr TXFLibMessage<TMsgArg::Integer> SExpTransResult_NestTooDeep{
    "SExpTransResult_NestTooDeep"};
inline constexpr TXFLibMessage<TMsgArg::Integer> SExpTransResult_TooManyOperands{
    "SExpTransResult_TooManyOperands"};
// The marker put where a translation stopped.
inline constexpr TXFLibMessage<> SExpErrorMsg{"SExpErrorMsg"};
// An expression whose translation failed, with the translator's message.
inline constexpr TXFLibMessage<TMsgArg::Text> SExpressionError{"SExpressionError"};
// The caption of the box that reports a format string that does not fit its value.
inline constexpr TXFLibMessage<> SExpFormatStringError{"SExpFormatStringError"};
inline constexpr TXFLibMessage<TMsgArg::Integer> SDivByZeroiDiv{"SDivByZeroiDiv"};
inline constexpr TXFLibMessage<TMsgArg::Real, TMsgArg::Real> SDivByZerofDiv{"SDivByZerofDiv"};
inline constexpr TXFLibMessage<TMsgArg::Real, TMsgArg::Real> SFlowerUpfDiv{"SFlowerUpfDiv"};
// The database functions: a reference that names no live record set, a forward-only record
// set where a function must move back, a MySQL call with a mode above 1 before any settings,
// and a procedure call whose bracket or quote is not closed.
inline constexpr TXFLibMessage<TMsgArg::Integer> SDBRecordSetNotFound{"SDBRecordSetNotFound"};
inline constexpr TXFLibMessage<TMsgArg::Text> SDBForwardOnly{"SDBForwardOnly"};
inline constexpr TXFLibMessage<> SDBNoConnectionSettings{"SDBNoConnectionSettings"};
inline constexpr TXFLibMessage<TMsgArg::Text> SDBProcCallNotClosed{"SDBProcCallNotClosed"};

// Every message above, for the checks of the tables.
inline constexpr std::array XFLibMessages{
    SExpTransResult_Compile.Info(),
    SExpTransResult_VariantNoDefine.Info(),
    SExpTransResult_ErrFunName.Info(),
    SExpTransResult_QuoteNoMatch.Info(),
    SExpTransResult_BracketNoMatch.Info(),
    SExpTransResult_ErrOperand.Info(),
    SExpTransResult_ErrOper.Info(),
    SExpTransResult_ErrParam.Info(),
    SExpTransResult_TypeNoMatch.Info(),
    SExpTransResult_NeedOper.Info(),
    SExpTransResult_NeedBracket.Info(),
    SExpTransResult_ParamNoEnougth.Info(),
    SExpTransResult_HaveNoMatchValue.Info(),
    SExpTransResult_IntTooLarge.Info(),
    SExpTransResult_RealTooLarge.Info(),
    SExpTransResult_CharCodeTooLarge.Info(),
    SExpTransResult_NestTooDeep.Info(),
    SExpTransResult_TooManyOperands.Info(),
    SExpErrorMsg.Info(),
    SExpressionError.Info(),
    SExpFormatStringError.Info(),
    SDivByZeroiDiv.Info(),
    SDivByZerofDiv.Info(),
    SFlowerUpfDiv.Info(),
    SDBRecordSetNotFound.Info(),
    SDBForwardOnly.Info(),
    SDBNoConnectionSettings.Info(),
    SDBProcCallNotClosed.Info(),
};
