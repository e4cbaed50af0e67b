// The engine's error message texts and the names of its error and request
// constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlex {

// Text of a code that has no message.
inline constexpr const char* VORLEX_ERRSTR_UNKNOWN = "An unknown error occurred";
// Header of every engine exception's message: code and message text.
inline constexpr const char* VORLEX_ERRSTR_HEADER = "VORLEX Engine Error # %u %s";

// Longest formatted message text, in characters.
inline constexpr std::size_t MaxErrorStringLength = 254;

// Positions of the nine context texts of an error.
enum TErrorContextIndex : int {
  ecServerAddress = 0,
  ecUserName,
  ecDatabaseName,
  ecTableName,
  ecFieldName,
  ecIndexName,
  ecMessage,
  ecProcedureName,
  ecEventName,
  ErrorContextCount
};

using TErrorContextTexts = std::array<std::string, ErrorContextCount>;

// The message text of Code with its placeholders unfilled; null when Code has
// no message.
const char* ErrorMessageTemplate(std::uint16_t Code);

// The message of Code formatted with the context values that its text takes,
// cut to MaxErrorStringLength characters; VORLEX_ERRSTR_UNKNOWN for a code
// without a message.
std::string FormatErrorMessage(std::uint16_t Code, const TErrorContextTexts& Contexts,
                               std::int32_t OSErrorCode, std::int32_t Line, std::int32_t Column);

// "VORLEX Engine Error # <Code> <Text>".
std::string FormatErrorHeader(std::uint16_t Code, const std::string& Text);

// The constant's name ("VORLEX_KEYVIOL"); empty for a code without a name.
std::string ErrorConstantName(std::uint16_t Code);
// The request code's name ("REQUEST_OPENCURSOR"); empty for an unknown code.
std::string RequestConstantName(std::uint16_t Code);

}  // namespace vorlex
