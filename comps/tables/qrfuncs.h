// Report expression functions of the system: BETWEEN, IN, APPTITLE and
// APPCAPTION, registered once per program into the report evaluator's
// function library (reports, calculated lookup fields, grid conditions).
#pragma once

#include <string_view>

#include "platform/qr/qrexpr.h"

class TQREvBetweenFunction : public TQREvElementFunction {
 public:
  TQREvResult Calculate() override;
};
class TQREvInFunction : public TQREvElementFunction {
 public:
  TQREvResult Calculate() override;
};
class TQREvAppTitleFunction : public TQREvElementFunction {
 public:
  TQREvResult Calculate() override;
};
class TQREvAppCaptionFunction : public TQREvElementFunction {
 public:
  TQREvResult Calculate() override;
};

// Set once the four functions are registered.
extern bool RegisteredQRFuncs;
// Registers the four functions unless that was done already.
void registerAddQRFunctions();

inline constexpr std::string_view S3ArgsExpected = "Three args expected";
inline constexpr std::string_view SBadTypeBt1 = "Bad type for 1 arg (int or double expected)";
inline constexpr std::string_view SBadTypeBt2 = "Bad type for 2 arg (int or double expected)";
inline constexpr std::string_view SBadTypeBt3 = "Bad type for 3 arg (int or double expected)";
inline constexpr std::string_view S2ArgsExpected = "Two args expected";
inline constexpr std::string_view S0ArgsExpected = "No args expected";
inline constexpr std::string_view SBadTypeIn1 = "Bad type for 1 arg (int or double expected)";
inline constexpr std::string_view SBadTypeIn2 = "Bad type for 2 arg (string expected)";
