// The engine's message texts: every message and log entry that the engine and the windows
// format, each in English, Simplified Chinese and Traditional Chinese. A message is declared
// with the kinds of its arguments, and its text comes from the current language's table.
#pragma once

#include <array>

#include "expression/text_message.h"

// The catalogue of the user-interface languages, in TLanguageType order.
struct TEngineTexts {
  // TEngineTexts is handed to TTextMessage through TMessage as the owner of the catalogue that
  // every message below reads from.
  static TTextCatalog& Catalog();
};

// Each declaration lists only its argument kinds, in the order the arguments are passed.
// TMessage<> takes none.
template <TMsgArg... Kinds>
using TMessage = TTextMessage<TEngineTexts, Kinds...>;

// Names of the log types.
inline constexpr TMessage<> SLogType_Error{"SLogType_Error"};
// SLogType_Error, SLogType_Warning and SLogType_Information take no arguments, and they stand
// first in EngineMessages in this order.
inline constexpr TMessage<> SLogType_Warning{"SLogType_Warning"};
inline constexpr TMessage<> SLogType_Information{"SLogType_Information"};

// Questions of the main window.
inline constexpr TMessage<> SSaveJobGroupChange{"SSaveJobGroupChange"};

// Validation of a job: one entry per checked condition; a failure carries the
// translator's message.
inline constexpr TMessage<TMsgArg::Text> SCheckStartExpSuc{"SCheckStartExpSuc"};
// Two Text arguments, one more than SCheckStartExpSuc. The same Suc/Err pairing repeats for the
// stop, filter, error, pause, after-exec and before-exec checks.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckStartExpErr{"SCheckStartExpErr"};
inline constexpr TMessage<TMsgArg::Text> SCheckStopExpSuc{"SCheckStopExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckStopExpErr{"SCheckStopExpErr"};
// The filter check follows the same shape as the start and stop checks: one Text on success, two
// on failure.
inline constexpr TMessage<TMsgArg::Text> SCheckFilterExpSuc{"SCheckFilterExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckFilterExpErr{"SCheckFilterExpErr"};
inline constexpr TMessage<TMsgArg::Text> SCheckErrorExpSuc{"SCheckErrorExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckErrorExpErr{"SCheckErrorExpErr"};
// The pause check has the same one-Text and two-Text shape as the checks above.
inline constexpr TMessage<TMsgArg::Text> SCheckPauseExpSuc{"SCheckPauseExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckPauseExpErr{"SCheckPauseExpErr"};
// Takes one Text and has no Err counterpart of its own.
inline constexpr TMessage<TMsgArg::Text> SCheckAllFieldExpSuc{"SCheckAllFieldExpSuc"};
// The per-field pair carries one Text more than the other checks: two on success, and three in
// SCheckFieldExpErr.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckFieldExpSuc{"SCheckFieldExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SCheckFieldExpErr{
    "SCheckFieldExpErr"};
// The after-exec and before-exec checks again take one Text on success and two on failure.
inline constexpr TMessage<TMsgArg::Text> SCheckAfterExecExpSuc{"SCheckAfterExecExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckAfterExecExpErr{
    "SCheckAfterExecExpErr"};
inline constexpr TMessage<TMsgArg::Text> SCheckBeforeExecExpSuc{"SCheckBeforeExecExpSuc"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckBeforeExecExpErr{
    "SCheckBeforeExecExpErr"};
// Only a failure form exists for this check, taking two Text arguments.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SCheckDBLinkLoopErr{"SCheckDBLinkLoopErr"};

// Errors of datasets and expressions.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SCreateTableError{
    "SCreateTableError"};
// ValidateExpErr, SPropertyError and SHaveNoKey each take a single Text.
inline constexpr TMessage<TMsgArg::Text> ValidateExpErr{"ValidateExpErr"};
inline constexpr TMessage<TMsgArg::Text> SPropertyError{"SPropertyError"};
inline constexpr TMessage<TMsgArg::Text> SHaveNoKey{"SHaveNoKey"};
// SImportFinished and SImportError take no arguments.
inline constexpr TMessage<> SImportFinished{"SImportFinished"};
inline constexpr TMessage<> SImportError{"SImportError"};
// The destination and source refusals form a pair, each taking one Text.
inline constexpr TMessage<TMsgArg::Text> EDataSetCanotBeDest{"EDataSetCanotBeDest"};
inline constexpr TMessage<TMsgArg::Text> EDataSetCanotBeSource{"EDataSetCanotBeSource"};
// Three Text arguments. SExecDBLinkEventError below takes one more, four in all.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SExecJobEventError{
    "SExecJobEventError"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text, TMsgArg::Text>
    SExecDBLinkEventError{"SExecDBLinkEventError"};

// Texts of datasets, file dialogs and questions.
inline constexpr TMessage<> SImporting{"SImporting"};
// SAllFiles, STrue and SFalse take no arguments. strTrue, strFalse and strAllFiles further down
// are separate messages with their own keys.
inline constexpr TMessage<> SAllFiles{"SAllFiles"};
inline constexpr TMessage<> STrue{"STrue"};
inline constexpr TMessage<> SFalse{"SFalse"};
inline constexpr TMessage<> SSelectFolder{"SSelectFolder"};
inline constexpr TMessage<> SSureCloseJobDesigner{"SSureCloseJobDesigner"};
inline constexpr TMessage<> SSureCloseMapping{"SSureCloseMapping"};
inline constexpr TMessage<> SSureCloseMainForm{"SSureCloseMainForm"};
// The two delete questions each take one Text.
inline constexpr TMessage<TMsgArg::Text> SSureDelDataset{"SSureDelDataset"};
inline constexpr TMessage<TMsgArg::Text> SSureDelDBLink{"SSureDelDBLink"};

// Status bar and run summary (with SJobName and SDBLinkName).
inline constexpr TMessage<TMsgArg::Integer> SMainFormStatusAddMsg{"SMainFormStatusAddMsg"};
// The four status-bar messages each take a single Integer.
inline constexpr TMessage<TMsgArg::Integer> SMainFormStatusDeleteMsg{"SMainFormStatusDeleteMsg"};
inline constexpr TMessage<TMsgArg::Integer> SMainFormStatusUpdateMsg{"SMainFormStatusUpdateMsg"};
inline constexpr TMessage<TMsgArg::Integer> SMainFormStatusErrorMsg{"SMainFormStatusErrorMsg"};

// The property page of the main window.
inline constexpr TMessage<> SDBLinkPropertyFieldParam{"SDBLinkPropertyFieldParam"};
// The property-page labels from here to SDBLinkProperty_ErrorData take no arguments.
inline constexpr TMessage<> SDBLinkPropertyFieldValue{"SDBLinkPropertyFieldValue"};
inline constexpr TMessage<> SDBLinkProperty_DestDatabaseName{"SDBLinkProperty_DestDatabaseName"};
inline constexpr TMessage<> SDBLinkProperty_SourceDatabaseName{
    "SDBLinkProperty_SourceDatabaseName"};
inline constexpr TMessage<> SDBLinkProperty_ErrorDataRows{"SDBLinkProperty_ErrorDataRows"};
inline constexpr TMessage<> SDBLinkProperty_SourceDataRows{"SDBLinkProperty_SourceDataRows"};
inline constexpr TMessage<> SDBLinkProperty_SourceDataType{"SDBLinkProperty_SourceDataType"};
inline constexpr TMessage<> SDBLinkProperty_Orgin{"SDBLinkProperty_Orgin"};
inline constexpr TMessage<> SDBLinkProperty_ErrorData{"SDBLinkProperty_ErrorData"};

// Captions of the job designer and the import preview.
inline constexpr TMessage<TMsgArg::Text> SJobDesignerFrmName{"SJobDesignerFrmName"};
// One Text, like SJobDesignerFrmName.
inline constexpr TMessage<TMsgArg::Text> SDBLinkImportData{"SDBLinkImportData"};

// DBLinks: log entries of a run, questions and checks.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SDBLinkErrorMsg{
    "SDBLinkErrorMsg"};
// Two Text arguments, one more than SJobFindErrorMsg. SDBLinkErrorMsg likewise takes three where
// SJobErrorMsg takes two.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkFindErrorMsg{"SDBLinkFindErrorMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SDBLinkLoadErrorMsg{
    "SDBLinkLoadErrorMsg"};
// The DBLink stop, pause, start and finished entries take two Text arguments. Their job
// counterparts, SJobStopMsg to SJobFinishedMsg, take one.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkStopMsg{"SDBLinkStopMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkPauseMsg{"SDBLinkPauseMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkStartMsg{"SDBLinkStartMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkFinishedMsg{"SDBLinkFinishedMsg"};
// The start and end of a conversion each take two Text arguments.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkStartConvert{"SDBLinkStartConvert"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkEndConvert{"SDBLinkEndConvert"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SDBLinkDebugingMsg{"SDBLinkDebugingMsg"};
// The DBLink will-pause and will-stop messages take one Text, while SJobWillPauseMsg and
// SJobWillStopMsg take none.
inline constexpr TMessage<TMsgArg::Text> SDBLinkWillPauseMsg{"SDBLinkWillPauseMsg"};
inline constexpr TMessage<TMsgArg::Text> SDBLinkWillStopMsg{"SDBLinkWillStopMsg"};
inline constexpr TMessage<TMsgArg::Text> SDBLinkAlreadyExist{"SDBLinkAlreadyExist"};
// SJobName and SDBLinkName each take one Text and, per the status group's comment, go with the run
// summary.
inline constexpr TMessage<TMsgArg::Text> SJobName{"SJobName"};
inline constexpr TMessage<TMsgArg::Text> SDBLinkName{"SDBLinkName"};
// The emptying and emptied entries each take three Text arguments.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SDBLinkEmptingDataMsg{
    "SDBLinkEmptingDataMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SDBLinkEmptiedDataMsg{
    "SDBLinkEmptiedDataMsg"};
// The opening and opened entries, for both source and destination datasets, each take three Text
// arguments.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text>
    SDBLinkOpeningSourceDataSetMsg{"SDBLinkOpeningSourceDataSetMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text>
    SDBLinkOpenedSourceDataSetMsg{"SDBLinkOpenedSourceDataSetMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SDBLinkOpeningDestDataSetMsg{
    "SDBLinkOpeningDestDataSetMsg"};
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text> SDBLinkOpenedDestDataSetMsg{
    "SDBLinkOpenedDestDataSetMsg"};
// Five Text arguments, the most of any message here.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text, TMsgArg::Text, TMsgArg::Text>
    SFieldValeErrorMsg{"SFieldValeErrorMsg"};
// Four Text arguments.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text, TMsgArg::Text, TMsgArg::Text>
    SDBLinkFindErrWhenImportIntoTableMsg{"SDBLinkFindErrWhenImportIntoTableMsg"};
// Takes no arguments.
inline constexpr TMessage<> SDBLinkNoDefineMaping{"SDBLinkNoDefineMaping"};
// A job or DBLink name that would let a file name built from it leave the job's folder.
inline constexpr TMessage<TMsgArg::Text> SNameHasSeparator{"SNameHasSeparator"};

// Datasets and their field grid.
inline constexpr TMessage<TMsgArg::Text> SDataSetAlreadyExist{"SDataSetAlreadyExist"};
// One Text, like SDataSetAlreadyExist.
inline constexpr TMessage<TMsgArg::Text> SDataSetMustSetKey{"SDataSetMustSetKey"};
// The only dataset message that takes an Integer.
inline constexpr TMessage<TMsgArg::Integer> SSourceDataSetAlreadyBrowseRows{
    "SSourceDataSetAlreadyBrowseRows"};
// The field-grid headers from here to SDataSetFieldOrigin take no arguments.
inline constexpr TMessage<> SDataSetFieldName{"SDataSetFieldName"};
inline constexpr TMessage<> SDataSetFieldKey{"SDataSetFieldKey"};
inline constexpr TMessage<> SDataSetFieldDataType{"SDataSetFieldDataType"};
inline constexpr TMessage<> SDataSetFieldLength{"SDataSetFieldLength"};
inline constexpr TMessage<> SDataSetFieldPrecision{"SDataSetFieldPrecision"};
inline constexpr TMessage<> SDataSetFieldNull{"SDataSetFieldNull"};
inline constexpr TMessage<> SDataSetField{"SDataSetField"};
inline constexpr TMessage<> SDataSetFieldOrigin{"SDataSetFieldOrigin"};

// Jobs: log entries of a run, questions and checks.
inline constexpr TMessage<TMsgArg::Text, TMsgArg::Text> SJobErrorMsg{"SJobErrorMsg"};
// Two Text arguments, one fewer than SDBLinkErrorMsg.
inline constexpr TMessage<TMsgArg::Text> SJobAlreadyExist{"SJobAlreadyExist"};
// SJobDeleteMsg to SJobFindErrorMsg each take a single Text.
inline constexpr TMessage<TMsgArg::Text> SJobDeleteMsg{"SJobDeleteMsg"};
inline constexpr TMessage<TMsgArg::Text> SJobStopMsg{"SJobStopMsg"};
inline constexpr TMessage<TMsgArg::Text> SJobPauseMsg{"SJobPauseMsg"};
inline constexpr TMessage<TMsgArg::Text> SJobStartMsg{"SJobStartMsg"};
inline constexpr TMessage<TMsgArg::Text> SJobFinishedMsg{"SJobFinishedMsg"};
inline constexpr TMessage<TMsgArg::Text> SJobDebugingMsg{"SJobDebugingMsg"};
inline constexpr TMessage<TMsgArg::Text> SJobFindErrorMsg{"SJobFindErrorMsg"};
// SJobWillPauseMsg and SJobWillStopMsg take no arguments.
inline constexpr TMessage<> SJobWillPauseMsg{"SJobWillPauseMsg"};
inline constexpr TMessage<> SJobWillStopMsg{"SJobWillStopMsg"};

// Names of the job's events.
inline constexpr TMessage<> SAfterExecuteExp{"SAfterExecuteExp"};
// The event names take no arguments.
inline constexpr TMessage<> SBeforeExecuteExp{"SBeforeExecuteExp"};
inline constexpr TMessage<> SAfterErrorStopExp{"SAfterErrorStopExp"};
inline constexpr TMessage<> SAfterNormalStopExp{"SAfterNormalStopExp"};
inline constexpr TMessage<> SAfterSuccessExp{"SAfterSuccessExp"};

// Captions and messages of the dialogs and windows.
inline constexpr TMessage<TMsgArg::Text> SXFJobProFormName{"SXFJobProFormName"};
// Each window caption from here to SXFMySQLDataSetFormName takes one Text.
inline constexpr TMessage<TMsgArg::Text> SXFMapingFormName{"SXFMapingFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFDBLinkProFormName{"SXFDBLinkProFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFFileDataSetDlgName{"SXFFileDataSetDlgName"};
inline constexpr TMessage<TMsgArg::Text> SXFQueryDataSetFormName{"SXFQueryDataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFTableDataSetFormName{"SXFTableDataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFODBCDataSetFormName{"SXFODBCDataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFADODataSetFormName{"SXFADODataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFFileDBDataSetFormName{"SXFFileDBDataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFOracleDataSetFormName{"SXFOracleDataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFDB2DataSetFormName{"SXFDB2DataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFMSSQLDataSetFormName{"SXFMSSQLDataSetFormName"};
inline constexpr TMessage<TMsgArg::Text> SXFMySQLDataSetFormName{"SXFMySQLDataSetFormName"};
// SXFDataSetNoDefineFields and SXFNoPriorDBLink take no arguments.
inline constexpr TMessage<> SXFDataSetNoDefineFields{"SXFDataSetNoDefineFields"};
inline constexpr TMessage<> SXFNoPriorDBLink{"SXFNoPriorDBLink"};
// SDebugFormName and SErrorDataFormName take one Text each.
inline constexpr TMessage<TMsgArg::Text> SDebugFormName{"SDebugFormName"};
inline constexpr TMessage<TMsgArg::Text> SErrorDataFormName{"SErrorDataFormName"};
// SExceedMaxJobs, SValidateOk and SValidateError2 take no arguments.
inline constexpr TMessage<> SExceedMaxJobs{"SExceedMaxJobs"};
inline constexpr TMessage<> SValidateOk{"SValidateOk"};
inline constexpr TMessage<> SValidateError2{"SValidateError2"};
// One Integer, while STextDataSetTooManyFields takes two.
inline constexpr TMessage<TMsgArg::Integer> STextDataSetHaveSomeField{"STextDataSetHaveSomeField"};
inline constexpr TMessage<TMsgArg::Integer, TMsgArg::Integer> STextDataSetTooManyFields{
    "STextDataSetTooManyFields"};
// The text-dataset messages from here to STextRecNoOutOfRange take no arguments.
inline constexpr TMessage<> STextColumnWidthsChars{"STextColumnWidthsChars"};
inline constexpr TMessage<> STextQualifierTooLong{"STextQualifierTooLong"};
inline constexpr TMessage<> STextSkipRowsNegative{"STextSkipRowsNegative"};
inline constexpr TMessage<> STextInvalidColumnWidths{"STextInvalidColumnWidths"};
inline constexpr TMessage<> STextFileNotExist{"STextFileNotExist"};
inline constexpr TMessage<> STextEofWhileSkipping{"STextEofWhileSkipping"};
inline constexpr TMessage<> STextLoadAborted{"STextLoadAborted"};
inline constexpr TMessage<> STextColumnNamesError{"STextColumnNamesError"};
inline constexpr TMessage<> STextRecNoOutOfRange{"STextRecNoOutOfRange"};
// STextFileSummary and the file-kind messages that follow it each take one Text.
inline constexpr TMessage<TMsgArg::Text> STextFileSummary{"STextFileSummary"};
inline constexpr TMessage<TMsgArg::Text> STextFileIsFolder{"STextFileIsFolder"};
inline constexpr TMessage<TMsgArg::Text> STextFileIsFifo{"STextFileIsFifo"};
inline constexpr TMessage<TMsgArg::Text> STextFileIsDevice{"STextFileIsDevice"};
inline constexpr TMessage<TMsgArg::Text> STextFileIsSocket{"STextFileIsSocket"};
inline constexpr TMessage<TMsgArg::Text> STextFileNotRegular{"STextFileNotRegular"};
// Bad records: the record's number first.
inline constexpr TMessage<TMsgArg::Integer, TMsgArg::Integer, TMsgArg::Integer>
    STextBadRecordValues{"STextBadRecordValues"};
// Two Integers, one fewer than STextBadRecordValues.
inline constexpr TMessage<TMsgArg::Integer, TMsgArg::Integer> STextBadRecordOneValue{
    "STextBadRecordOneValue"};
// Two Integers, like STextBadRecordOneValue and STextBadRecordUtf8.
inline constexpr TMessage<TMsgArg::Integer, TMsgArg::Integer> STextBadRecordTooLong{
    "STextBadRecordTooLong"};
inline constexpr TMessage<TMsgArg::Integer, TMsgArg::Integer> STextBadRecordUtf8{
    "STextBadRecordUtf8"};
// The only bad-record message with a Text, placed between its two Integers.
inline constexpr TMessage<TMsgArg::Integer, TMsgArg::Text, TMsgArg::Integer> STextBadRecordCodePage{
    "STextBadRecordCodePage"};

// The language's display formats of dates and times.
inline constexpr TMessage<> SDateFormatString{"SDateFormatString"};
// The format texts take no arguments. Each language's table supplies its own.
inline constexpr TMessage<> SDateTimeFormatString{"SDateTimeFormatString"};
inline constexpr TMessage<> STimeFormatString{"STimeFormatString"};

// Texts of the export-format writers.
inline constexpr TMessage<> strPropertyError{"strPropertyError"};
// The export-writer texts take no arguments.
inline constexpr TMessage<> strHTMLTitle{"strHTMLTitle"};
inline constexpr TMessage<> strTrue{"strTrue"};
inline constexpr TMessage<> strFalse{"strFalse"};
inline constexpr TMessage<> strAllFiles{"strAllFiles"};

// The create-job wizard.
inline constexpr TMessage<> SCheckCellInWiz{"SCheckCellInWiz"};
// The wizard texts from here to SFinishInWiz take no arguments.
inline constexpr TMessage<> SSourceTableNameInWiz{"SSourceTableNameInWiz"};
inline constexpr TMessage<> SDestTableNameInWiz{"SDestTableNameInWiz"};
inline constexpr TMessage<> SDBLinkNameInWiz{"SDBLinkNameInWiz"};
inline constexpr TMessage<> SNextInWiz{"SNextInWiz"};
inline constexpr TMessage<> SFinishInWiz{"SFinishInWiz"};

// Every message above, in the order of the tables.
inline constexpr std::array EngineMessages{
    SLogType_Error.Info(),
    SLogType_Warning.Info(),
    SLogType_Information.Info(),
    SSaveJobGroupChange.Info(),
    SCheckStartExpSuc.Info(),
    SCheckStartExpErr.Info(),
    SCheckStopExpSuc.Info(),
    SCheckStopExpErr.Info(),
    SCheckFilterExpSuc.Info(),
    SCheckFilterExpErr.Info(),
    SCheckErrorExpSuc.Info(),
    SCheckErrorExpErr.Info(),
    SCheckPauseExpSuc.Info(),
    SCheckPauseExpErr.Info(),
    SCheckAllFieldExpSuc.Info(),
    SCheckFieldExpSuc.Info(),
    SCheckFieldExpErr.Info(),
    SCheckAfterExecExpSuc.Info(),
    SCheckAfterExecExpErr.Info(),
    SCheckBeforeExecExpSuc.Info(),
    SCheckBeforeExecExpErr.Info(),
    SCheckDBLinkLoopErr.Info(),
    SCreateTableError.Info(),
    ValidateExpErr.Info(),
    SPropertyError.Info(),
    SHaveNoKey.Info(),
    SImportFinished.Info(),
    SImportError.Info(),
    EDataSetCanotBeDest.Info(),
    EDataSetCanotBeSource.Info(),
    SExecJobEventError.Info(),
    SExecDBLinkEventError.Info(),
    SImporting.Info(),
    SAllFiles.Info(),
    STrue.Info(),
    SFalse.Info(),
    SSelectFolder.Info(),
    SSureCloseJobDesigner.Info(),
    SSureCloseMapping.Info(),
    SSureCloseMainForm.Info(),
    SSureDelDataset.Info(),
    SSureDelDBLink.Info(),
    SMainFormStatusAddMsg.Info(),
    SMainFormStatusDeleteMsg.Info(),
    SMainFormStatusUpdateMsg.Info(),
    SMainFormStatusErrorMsg.Info(),
    SDBLinkPropertyFieldParam.Info(),
    SDBLinkPropertyFieldValue.Info(),
    SDBLinkProperty_DestDatabaseName.Info(),
    SDBLinkProperty_SourceDatabaseName.Info(),
    SDBLinkProperty_ErrorDataRows.Info(),
    SDBLinkProperty_SourceDataRows.Info(),
    SDBLinkProperty_SourceDataType.Info(),
    SDBLinkProperty_Orgin.Info(),
    SDBLinkProperty_ErrorData.Info(),
    SJobDesignerFrmName.Info(),
    SDBLinkImportData.Info(),
    SDBLinkErrorMsg.Info(),
    SDBLinkFindErrorMsg.Info(),
    SDBLinkLoadErrorMsg.Info(),
    SDBLinkStopMsg.Info(),
    SDBLinkPauseMsg.Info(),
    SDBLinkStartMsg.Info(),
    SDBLinkFinishedMsg.Info(),
    SDBLinkStartConvert.Info(),
    SDBLinkEndConvert.Info(),
    SDBLinkDebugingMsg.Info(),
    SDBLinkWillPauseMsg.Info(),
    SDBLinkWillStopMsg.Info(),
    SDBLinkAlreadyExist.Info(),
    SJobName.Info(),
    SDBLinkName.Info(),
    SDBLinkEmptingDataMsg.Info(),
    SDBLinkEmptiedDataMsg.Info(),
    SDBLinkOpeningSourceDataSetMsg.Info(),
    SDBLinkOpenedSourceDataSetMsg.Info(),
    SDBLinkOpeningDestDataSetMsg.Info(),
    SDBLinkOpenedDestDataSetMsg.Info(),
    SFieldValeErrorMsg.Info(),
    SDBLinkFindErrWhenImportIntoTableMsg.Info(),
    SDBLinkNoDefineMaping.Info(),
    SNameHasSeparator.Info(),
    SDataSetAlreadyExist.Info(),
    SDataSetMustSetKey.Info(),
    SSourceDataSetAlreadyBrowseRows.Info(),
    SDataSetFieldName.Info(),
    SDataSetFieldKey.Info(),
    SDataSetFieldDataType.Info(),
    SDataSetFieldLength.Info(),
    SDataSetFieldPrecision.Info(),
    SDataSetFieldNull.Info(),
    SDataSetField.Info(),
    SDataSetFieldOrigin.Info(),
    SJobErrorMsg.Info(),
    SJobAlreadyExist.Info(),
    SJobDeleteMsg.Info(),
    SJobStopMsg.Info(),
    SJobPauseMsg.Info(),
    SJobStartMsg.Info(),
    SJobFinishedMsg.Info(),
    SJobDebugingMsg.Info(),
    SJobFindErrorMsg.Info(),
    SJobWillPauseMsg.Info(),
    SJobWillStopMsg.Info(),
    SAfterExecuteExp.Info(),
    SBeforeExecuteExp.Info(),
    SAfterErrorStopExp.Info(),
    SAfterNormalStopExp.Info(),
    SAfterSuccessExp.Info(),
    SXFJobProFormName.Info(),
    SXFMapingFormName.Info(),
    SXFDBLinkProFormName.Info(),
    SXFFileDataSetDlgName.Info(),
    SXFQueryDataSetFormName.Info(),
    SXFTableDataSetFormName.Info(),
    SXFODBCDataSetFormName.Info(),
    SXFADODataSetFormName.Info(),
    SXFFileDBDataSetFormName.Info(),
    SXFOracleDataSetFormName.Info(),
    SXFDB2DataSetFormName.Info(),
    SXFMSSQLDataSetFormName.Info(),
    SXFMySQLDataSetFormName.Info(),
    SXFDataSetNoDefineFields.Info(),
    SXFNoPriorDBLink.Info(),
    SDebugFormName.Info(),
    SErrorDataFormName.Info(),
    SExceedMaxJobs.Info(),
    SValidateOk.Info(),
    SValidateError2.Info(),
    STextDataSetHaveSomeField.Info(),
    STextDataSetTooManyFields.Info(),
    STextColumnWidthsChars.Info(),
    STextQualifierTooLong.Info(),
    STextSkipRowsNegative.Info(),
    STextInvalidColumnWidths.Info(),
    STextFileNotExist.Info(),
    STextEofWhileSkipping.Info(),
    STextLoadAborted.Info(),
    STextColumnNamesError.Info(),
    STextRecNoOutOfRange.Info(),
    STextFileSummary.Info(),
    STextFileIsFolder.Info(),
    STextFileIsFifo.Info(),
    STextFileIsDevice.Info(),
    STextFileIsSocket.Info(),
    STextFileNotRegular.Info(),
    STextBadRecordValues.Info(),
    STextBadRecordOneValue.Info(),
    STextBadRecordTooLong.Info(),
    STextBadRecordUtf8.Info(),
    STextBadRecordCodePage.Info(),
    SDateFormatString.Info(),
    SDateTimeFormatString.Info(),
    STimeFormatString.Info(),
    strPropertyError.Info(),
    strHTMLTitle.Info(),
    strTrue.Info(),
    strFalse.Info(),
    strAllFiles.Info(),
    SCheckCellInWiz.Info(),
    SSourceTableNameInWiz.Info(),
    SDestTableNameInWiz.Info(),
    SDBLinkNameInWiz.Info(),
    SNextInWiz.Info(),
    SFinishInWiz.Info(),
};
