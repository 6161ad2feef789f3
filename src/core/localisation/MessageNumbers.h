// SPDX-License-Identifier: Apache-2.0
// Names for the numbers of the message catalogue that the core reports.
#pragma once

namespace ostrelo::message {

inline constexpr int RestartNotice = 1;
inline constexpr int RestartCaption = 2;
inline constexpr int InputCannotBeOpened = 6;
inline constexpr int ConversionStarts = 7;
inline constexpr int ConversionCancelled = 8;
inline constexpr int ConversionFinished = 9;
inline constexpr int OutputCannotBeCreated = 10;
inline constexpr int WriterInputCannotBeOpened = 11;
inline constexpr int WebAddress = 14;
inline constexpr int NoPolyline = 15;
inline constexpr int NoPolylineCaption = 16;
inline constexpr int SameFile = 17;
inline constexpr int DamagedTranslation = 18;
inline constexpr int NotATextDxf = 19;
inline constexpr int TranslationsNotSaved = 20;
inline constexpr int SearchAgain = 21;
inline constexpr int SearchCaption = 22;
inline constexpr int NeedsDisplay = 23;
inline constexpr int NoLine = 24;
inline constexpr int NoLineCaption = 25;
inline constexpr int DeleteRowQuestion = 26;
inline constexpr int DeleteRowCaption = 27;
inline constexpr int WhichConversion = 28;
inline constexpr int NumberFormat = 29;
inline constexpr int SummaryArcs = 30;
inline constexpr int SummaryLines = 31;
inline constexpr int SummaryPolylines = 32;
inline constexpr int SummaryTolerance = 33;
inline constexpr int UnitInches = 34;
inline constexpr int UnitFeet = 35;
inline constexpr int UnitMiles = 36;
inline constexpr int UnitMicroinches = 37;
inline constexpr int UnitMils = 38;
inline constexpr int UnitYards = 39;
inline constexpr int UnitAstronomicalUnits = 40;
inline constexpr int UnitLightYears = 41;
inline constexpr int UnitUsSurveyFeet = 42;
inline constexpr int UnitUsSurveyInches = 43;
inline constexpr int UnitUsSurveyYards = 44;
inline constexpr int UnitUsSurveyMiles = 45;
inline constexpr int CloseWhileConverting = 46;
inline constexpr int PictureCannotBeCreated = 47;
inline constexpr int BatchSkipped = 48;
inline constexpr int BatchSummary = 49;
inline constexpr int BatchOutputTwice = 50;
inline constexpr int BatchProgress = 51;
inline constexpr int ReportCannotBeCreated = 52;
inline constexpr int UsersTranslationDamaged = 53;
inline constexpr int SummaryArcsAndStraightRuns = 54;
inline constexpr int SummaryPolylinesLeftOut = 55;
inline constexpr int SummaryCurvesReplaced = 56;
inline constexpr int SummaryCurvesLeft = 57;
inline constexpr int SummarySmoothCost = 58;
inline constexpr int NoOutlinePiece = 59;
inline constexpr int NoOutlinePieceCaption = 60;
inline constexpr int SummaryOutlines = 61;
inline constexpr int OpenEndAt = 62;

} // namespace ostrelo::message
