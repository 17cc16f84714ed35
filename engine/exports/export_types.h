// The enumerations of the export targets: formats, options, layouts, cell types and the
// choices of the format-specific settings. Stored as bytes (sets as bit masks).
#pragma once

#include <cstdint>

#include "engine/datasets/data_formats.h"

// The export formats, by TableType.
enum TTableTypeExport : uint8_t {
  teText,
  teHTML,
  teXLS,
  teSYLK,
  teDIF,
  teWKS,
  teQuattro,
  teXML,
  teRTF,
  teSPSS,
  tePDF,
  teLDIF,
  teExcel,
  teWord,
  teXLSX
};
inline constexpr uint8_t TableTypeExportLast = teXLSX;

// Elements of SMEOptions; bit i of the stored set is element i.
enum TSMOption : uint8_t {
  soFieldMask,
  soShowMessage,
  soBlankRowAfterCaptions,
  soMergeData,
  soWaitCursor,
  soDisableControls,
  soUseFieldNameAsCaption,
  soColLines,
  soRowLines,
  soColorsFonts,
  soExportBlankValues
};
using TSMOptions = uint16_t;
constexpr TSMOptions SMOptionBit(TSMOption Option) {
  return static_cast<TSMOptions>(1u << Option);
}

enum TCharacterSet : uint8_t { csANSI_WINDOWS, csASCII_MSDOS };
inline constexpr uint8_t CharacterSetLast = csASCII_MSDOS;

enum TSMELayout : uint8_t { elColumnar, elReversedColumnar, elTabularForm };
inline constexpr uint8_t SMELayoutLast = elTabularForm;

enum TCellType : uint8_t {
  ctBlank,
  ctInteger,
  ctDouble,
  ctString,
  ctDateTime,
  ctDate,
  ctCurrency,
  ctTime
};
inline constexpr uint8_t CellTypeLast = ctTime;

enum TSMEAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
inline constexpr uint8_t SMEAlignmentLast = taCenter;

enum TSMEColumnKind : uint8_t { ckField, ckConstant };
inline constexpr uint8_t SMEColumnKindLast = ckConstant;

enum TSMEStyle : uint8_t {
  esNormal,
  esPriceList,
  esMSMoney,
  esBrick,
  esDesert,
  esEggplant,
  esLilac,
  esMaple,
  esMarine,
  esRose,
  esSpruce,
  esWheat
};
inline constexpr uint8_t SMEStyleLast = esWheat;

// The same orders as the datasets' formats (doMDY ... doMYD).
using TSMEDateOrder = TXFDateOrder;

enum TSMEMeasure : uint8_t { emPoint, emInch, emCentimeters, emPicas };
inline constexpr uint8_t SMEMeasureLast = emPicas;

enum TSMEOrientation : uint8_t { emDefault, emPortrait, emLandscape };
inline constexpr uint8_t SMEOrientationLast = emLandscape;

enum TSMETextQualifying : uint8_t { tqAny, tqStringOnly, tqNoNumber };
inline constexpr uint8_t SMETextQualifyingLast = tqNoNumber;

enum TSMEXMLFormat : uint8_t { xmlIE, xmlIECompact, xmlClientDataset, xmlElement, xmlMSSQL };
inline constexpr uint8_t SMEXMLFormatLast = xmlMSSQL;
inline constexpr TSMEXMLFormat DefaultXMLFormat = xmlIE;

enum TMSExcelVersion : uint8_t {
  evExcelAuto,
  evExcel2,
  evExcel2FarEast,
  evExcel3,
  evExcel4,
  evExcel5,
  evExcel7,
  evExcel9597
};
inline constexpr uint8_t MSExcelVersionLast = evExcel9597;

// Colours are stored as the platform colour value: 0x00BBGGRR.
inline constexpr int32_t SMEColorBlack = 0;
inline constexpr int32_t SMEColorWhite = 0xFFFFFF;
inline constexpr int32_t SMEColorSilver = 12632256;
